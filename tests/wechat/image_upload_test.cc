#include "wechat/image_upload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_process.h"
#include "wechat/recording_client.h"

namespace quillo::wechat {
namespace {

using quillo::testing::TempDir;

// Runs a test body inside a directory and returns to the old one afterwards.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(ImagePathTest, JoinCleansLexically) {
  struct Case {
    std::string dir, name, want;
  } cases[] = {
      {"posts", "img/a.png", "posts/img/a.png"},
      {"posts/", "./img//a.png", "posts/img/a.png"},
      {"posts/2024", "../shared/a.png", "posts/shared/a.png"},
      {".", "a.png", "a.png"},
      {"..", "a.png", "../a.png"},
      {"a", "../../b", "../b"},
      {"/", "../a.png", "/a.png"},
      {"/srv//posts/.", "a.png", "/srv/posts/a.png"},
      {"a", "..", "."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joinPath(c.dir, c.name), c.want) << c.dir << " + " << c.name;
}

TEST(ImagePathTest, ResolvesAbsoluteThenWorkingDirectoryThenMarkdownDirectory) {
  TempDir work;
  work.write("both.png", "cwd");
  work.write("posts/both.png", "md");
  work.write("posts/img/only-md.png", "md");
  work.write("a.png?x=1", "literal name");
  std::filesystem::create_directories(work.path() + "/posts/dir.png");
  std::filesystem::create_symlink(work.path() + "/posts/img/only-md.png",
                                  work.path() + "/link.png");
  std::filesystem::create_symlink(work.path() + "/gone.png", work.path() + "/dangling.png");
  InDirectory cd(work.path());

  struct Case {
    std::string source, dir, want;
  } cases[] = {
      {work.path() + "/both.png", "posts", work.path() + "/both.png"},
      {work.path() + "/missing.png", "posts", ""},
      {"both.png", "posts", "both.png"},  // the working directory wins
      {"img/only-md.png", "posts", "posts/img/only-md.png"},
      {"img/only-md.png", "", ""},
      {"./img/../img/only-md.png", "posts", "posts/img/only-md.png"},
      {"dir.png", "posts", ""},  // a directory is not an image file
      {"link.png", "", "link.png"},
      {"dangling.png", "", ""},
      {"a.png?x=1", "", "a.png?x=1"},  // used as written
      {"a%2Epng", "", ""},
      {"", "posts", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveImagePath(c.source, c.dir), c.want) << c.source << " in " << c.dir;
  }
}

TEST(UploadImagesTest, SkipsRemoteAndMissingAndRewritesUploadedSources) {
  TempDir work;
  const std::string md = "posts";
  work.write("posts/a.png", "a");
  work.write("posts/img/a.png", "b");
  InDirectory cd(work.path());
  RecordingClient client;
  std::string html =
      R"(<img src="https://cdn.example.com/x.png"><img src="HTTP://cdn/y.png"><img src="//cdn/z.png">)"
      R"(<img src="data:image/png;base64,AA"><img src="a.png"><p>see a.png</p><img src="img/a.png">)"
      R"(<img src="a.png"><img src="nope.png">)";
  std::vector<std::string> sources = {"https://cdn.example.com/x.png",
                                      "HTTP://cdn/y.png",
                                      "//cdn/z.png",
                                      "data:image/png;base64,AA",
                                      "a.png",
                                      "img/a.png",
                                      "a.png",
                                      "nope.png"};
  ImageUploadResult r = uploadAndReplaceImages(client, html, sources, md);
  ASSERT_FALSE(r.error);

  struct Want {
    std::string source, url;
    bool skipped;
    std::string reason;
  } want[] = {
      {"https://cdn.example.com/x.png", "", true, "remote image"},
      {"HTTP://cdn/y.png", "", true, "file not found"},
      {"//cdn/z.png", "", true, "file not found"},
      {"data:image/png;base64,AA", "", true, "file not found"},
      {"a.png", "https://wx.example.com/1", false, ""},
      {"img/a.png", "https://wx.example.com/2", false, ""},
      {"a.png", "https://wx.example.com/3", false, ""},  // uploaded again, nothing left to rewrite
      {"nope.png", "", true, "file not found"},
  };
  ASSERT_EQ(r.images.size(), std::size(want));
  for (size_t i = 0; i < r.images.size(); ++i) {
    EXPECT_EQ(r.images[i].Source, want[i].source) << i;
    EXPECT_EQ(r.images[i].WeChatURL, want[i].url) << i;
    EXPECT_EQ(r.images[i].Skipped, want[i].skipped) << i;
    EXPECT_EQ(r.images[i].Reason, want[i].reason) << i;
  }
  EXPECT_EQ(client.calls,
            (std::vector<std::string>{"image " + md + "/a.png", "image " + md + "/img/a.png",
                                      "image " + md + "/a.png"}));
  // "a.png" is replaced everywhere, also inside the longer "img/a.png" and in
  // the text, so the later "img/a.png" finds nothing to replace.
  EXPECT_EQ(
      r.html,
      R"(<img src="https://cdn.example.com/x.png"><img src="HTTP://cdn/y.png"><img src="//cdn/z.png">)"
      R"(<img src="data:image/png;base64,AA"><img src="https://wx.example.com/1"><p>see )"
      R"(https://wx.example.com/1</p><img src="img/https://wx.example.com/1">)"
      R"(<img src="https://wx.example.com/1"><img src="nope.png">)");
}

TEST(UploadImagesTest, SourceWithAmpersandIsUploadedButTheEscapedBodyKeepsIt) {
  TempDir work;
  work.write("a&b.png", "x");
  RecordingClient client;
  const std::string html = R"(<img src="a&amp;b.png">)";
  ImageUploadResult r = uploadAndReplaceImages(client, html, {"a&b.png"}, work.path());
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.images[0].WeChatURL, "https://wx.example.com/1");
  EXPECT_EQ(r.html, html);
}

TEST(UploadImagesTest, StopsAtTheFirstFailedUpload) {
  TempDir work;
  std::vector<std::string> sources;
  std::string html;
  for (int i = 1; i <= 5; ++i) {
    std::string name = "p" + std::to_string(i) + ".png";
    work.write(name, "x");
    sources.push_back(name);
    html += "<img src=\"" + name + "\">";
  }
  RecordingClient client;
  client.failImageNumber = 3;
  ImageUploadResult r = uploadAndReplaceImages(client, html, sources, work.path());
  ASSERT_TRUE(r.error);
  ASSERT_NE(r.error.find<APIError>(), nullptr);
  EXPECT_EQ(client.calls.size(), 3u);
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[1].Source, "p2.png");
  EXPECT_EQ(r.html, R"(<img src="https://wx.example.com/1"><img src="https://wx.example.com/2">)"
                    R"(<img src="p3.png"><img src="p4.png"><img src="p5.png">)");
}

}  // namespace
}  // namespace quillo::wechat
