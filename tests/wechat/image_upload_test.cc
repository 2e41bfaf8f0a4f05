/*
 * Tests how publishing turns image sources into WeChat URLs. resolveImagePath and
 * resolveLocalImage map a source to a readable file path. uploadPlan takes a PublishPlan and sends
 * each distinct local or data image through the client. It then rewrites matching img src values
 * in the HTML and reports one row per source. The plan helper builds every plan by filling a
 * PlanInput and calling planArticle. RecordingClient logs each upload as a string and can be told
 * to fail at a chosen image number, so tests check both the calls sent and the resulting content.
 * Tests that resolve relative paths change the process working directory through InDirectory,
 * which puts it back when it goes out of scope.
 */
#include "wechat/image_upload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/recording_client.h"
#include "support/run_process.h"
#include "support/test_images.h"
#include "wechat/errors.h"
#include "wechat/publish_check.h"
#include "wechat/publish_plan.h"
#include "wechat/publish_upload.h"

namespace quillo::wechat {
namespace {

using quillo::testing::png;
using quillo::testing::TempDir;

// Runs a test body inside a directory and returns to the old one afterwards.
class InDirectory {
 public:
  // The old directory is saved before the change so the destructor can return to it; if
  // current_path(dir) throws, the directory never changed and no destructor runs.
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Running in the destructor restores the directory even when an ASSERT leaves the test body
  // early; since a process has one working directory, tests using this cannot share it across
  // threads.
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(ImagePathTest, ResolvesAbsoluteThenWorkingDirectoryThenMarkdownDirectory) {
  TempDir work;
  work.write("both.png", "cwd");
  work.write("posts/both.png", "md");
  work.write("posts/img/only-md.png", "md");
  // A file whose name really contains ?x=1, so a query-looking suffix must be kept as part of the
  // name.
  work.write("a.png?x=1", "literal name");
  // A directory with an image-like name, which the resolver must refuse.
  std::filesystem::create_directories(work.path() + "/posts/dir.png");
  std::filesystem::create_symlink(work.path() + "/posts/img/only-md.png",
                                  work.path() + "/link.png");
  // The link target is never created, so this link dangles and must resolve to nothing.
  std::filesystem::create_symlink(work.path() + "/gone.png", work.path() + "/dangling.png");
  // From here relative sources are tried against the temp directory first: both.png exists there
  // and under posts, while only-md.png exists only under posts/img.
  InDirectory cd(work.path());

  // Each case is a source, the markdown directory and the expected path, empty meaning not found.
  // A relative find keeps the form it was found under: img/only-md.png with dir posts gives
  // posts/img/only-md.png, and ./img/../img/only-md.png comes back in that same normalized form.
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

// A plan for `html` whose images are the given sources, read from `dir`.
PublishPlan plan(const std::string& html, std::vector<std::string> sources, const std::string& dir,
                 const std::string& coverMediaID = "EXISTING") {
  PlanInput input;
  input.article.Title = "T";
  input.article.Content = html;
  input.sources = std::move(sources);
  input.baseDir = dir;
  // Every plan gets a non-empty cover media id by default, and the expected client calls in these
  // tests list body images only.
  input.coverMediaID = coverMediaID;
  return planArticle(input);
}

TEST(UploadImagesTest, ClassifiesSourcesAndRewritesWholeSrcValuesOnly) {
  TempDir work;
  const std::string md = "posts";
  work.write("posts/a.png", png("a"));
  work.write("posts/img/a.png", png("b"));
  InDirectory cd(work.path());
  // The expectations below show this client answering uploads with numbered URLs ending /1, /2, /3
  // in order, and logging each as image-data, the sent name and the byte count.
  RecordingClient client;
  std::string html = R"(<img src="https://mmbiz.qpic.cn/x.png"><img src="a.png"><p>see a.png</p>)"
                     R"(<img src="img/a.png"><img src="a.png"><img src="data:image/png;base64,)" +
                     std::string("iVBORw0KGgoAAAAASUVORK5CYII=") + R"(">)";
  PublishPlan p = plan(html,
                       {"https://mmbiz.qpic.cn/x.png", "a.png", "img/a.png", "a.png",
                        "data:image/png;base64,iVBORw0KGgoAAAAASUVORK5CYII="},
                       md);
  // The message expression runs only when the assertion fails, so indexing [0] happens only on a
  // non-empty problem list.
  ASSERT_TRUE(checkPlan(p).empty()) << checkPlan(p)[0].message;
  // No progress callback is given here, so no progress lines are produced.
  auto r = uploadPlan(client, p, nullptr);
  ASSERT_TRUE(r) << r.error().text();

  // Rows follow the order of first appearance with repeats dropped; the WeChat-hosted source is
  // skipped with a reason and gets no URL.
  struct Want {
    std::string source, url;
    bool skipped;
    std::string reason;
  } want[] = {
      {"https://mmbiz.qpic.cn/x.png", "", true, "already on wechat"},
      {"a.png", "https://wx.example.com/1", false, ""},
      {"img/a.png", "https://wx.example.com/2", false, ""},
      {"data:image/png;base64,iVBORw0KGgoAAAAASUVORK5CYII=", "https://wx.example.com/3", false, ""},
  };
  ASSERT_EQ(r->report.size(), std::size(want));  // a source listed twice is sent once
  for (size_t i = 0; i < r->report.size(); ++i) {
    EXPECT_EQ(r->report[i].Source, want[i].source) << i;
    EXPECT_EQ(r->report[i].WeChatURL, want[i].url) << i;
    EXPECT_EQ(r->report[i].Skipped, want[i].skipped) << i;
    EXPECT_EQ(r->report[i].Reason, want[i].reason) << i;
  }
  // Both a.png files are 21 bytes, and img/a.png goes out under its base name a.png; the data URL
  // goes out as image.png with 20 bytes. The skipped source makes no call at all.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"image-data a.png 21", "image-data a.png 21",
                                                    "image-data image.png 20"}));
  // Each src is replaced whole: "a.png" inside "img/a.png" and in the text stays.
  EXPECT_EQ(r->content,
            R"(<img src="https://mmbiz.qpic.cn/x.png"><img src="https://wx.example.com/1"><p>see )"
            R"(a.png</p><img src="https://wx.example.com/2"><img src="https://wx.example.com/1">)"
            R"(<img src="https://wx.example.com/3">)");
}

TEST(UploadImagesTest, SourceWithAmpersandIsRewrittenThroughItsEscapedForm) {
  TempDir work;
  work.write("a&b.png", png("x"));
  RecordingClient client;
  // The HTML holds the ampersand as an entity while the source list holds it raw, so the rewrite
  // must look for the escaped form of the source.
  auto r =
      uploadPlan(client, plan(R"(<img src="a&amp;b.png">)", {"a&b.png"}, work.path()), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->report.size(), 1u);
  EXPECT_EQ(r->report[0].WeChatURL, "https://wx.example.com/1");
  EXPECT_EQ(r->content, R"(<img src="https://wx.example.com/1">)");
}

TEST(UploadImagesTest, StopsAtTheFirstFailedUploadAndReportsProgress) {
  TempDir work;
  std::vector<std::string> sources;
  std::string html;
  for (int i = 1; i <= 5; ++i) {
    std::string name = "p" + std::to_string(i) + ".png";
    // Each file is a little over 2000 bytes, which the progress lines round to 2 KB.
    work.write(name, png(std::string(2000, 'x')));
    sources.push_back(name);
    html += "<img src=\"" + name + "\">";
  }
  RecordingClient client;
  // The third upload fails, so p4 and p5 are never sent and get no progress line.
  client.failImageNumber = 3;
  std::vector<std::string> lines;
  // One progress line is emitted before each upload attempt, the failing third one included,
  // numbered against all five sources.
  auto r = uploadPlan(client, plan(html, sources, work.path()),
                      [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_FALSE(r);
  // The error returned carries an APIError that callers can find, not only text.
  ASSERT_NE(r.error().find<APIError>(), nullptr);
  EXPECT_EQ(client.calls.size(), 3u);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"uploading 1/5 p1.png (2 KB)", "uploading 2/5 p2.png (2 KB)",
                                      "uploading 3/5 p3.png (2 KB)"}));
}

TEST(UploadImagesTest, PercentEncodedSourcesAreFoundDecoded) {
  TempDir work;
  work.write("图片 1.png", png("x"));
  // The source is the percent-encoded form of the file name written above, %20 standing for the
  // space; resolveLocalImage decodes it before looking in the directory and returns the joined
  // path.
  EXPECT_EQ(resolveLocalImage("%E5%9B%BE%E7%89%87%201.png", work.path()),
            work.path() + "/图片 1.png");
  // A name with no file behind it after decoding gives an empty path.
  EXPECT_EQ(resolveLocalImage("%E5%9B%BE.png", work.path()), "");
}

}  // namespace
}  // namespace quillo::wechat
