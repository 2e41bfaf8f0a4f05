// What a new user meets first, end to end: the theme override recipe,
// section headings, the article length check, front matter errors and the
// progress lines of an upload, each as the built program answers them
// against the fake WeChat server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/envelope.h"
#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::envelope;
using testing::failure;
using testing::FakeWeChatServer;
using testing::ProcessResult;
using testing::TempDir;

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

class NewcomerTest : public testing::FreshHome {
 protected:
  ProcessResult run(const std::vector<std::string>& args, bool credentials = true) {
    testing::ProcessOptions options = runOptions();
    options.env["QUILLO_WECHAT_API_BASE"] = server.baseUrl();
    if (credentials) {
      options.env["WECHAT_APP_ID"] = "wx-newcomer";
      options.env["WECHAT_APP_SECRET"] = "NEWCOMER-SECRET-5d1e";
    }
    return testing::runQuillo(args, options);
  }

  // Unlike a failure, a success may write progress lines to standard error.
  static json success(const ProcessResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = envelope(r);
    EXPECT_EQ(j["ok"], true) << r.out;
    return j["data"];
  }

  std::string file(const std::string& relative) const {
    return testing::readAll(work_.path() + "/" + relative);
  }

  FakeWeChatServer server;
  testing::FakeDraftStore store{server};
};

// A shell redirect put the envelope into the theme file (and emptied the
// file before the theme was read); --output writes the theme itself.
TEST_F(NewcomerTest, ThemesShowOutputWritesAThemeThatConvertUses) {
  const std::string target = ".quillo/themes/midnight.yaml";
  json builtIn = success(run({"wechat", "themes", "show", "midnight"}));
  json written = success(run({"wechat", "themes", "show", "midnight", "--output", target}));
  EXPECT_EQ(written["output"], target);
  EXPECT_EQ(written["source"], "builtin");
  EXPECT_EQ(written["replaced"], false);
  EXPECT_FALSE(written.contains("yaml")) << written;
  EXPECT_EQ(file(target), builtIn["yaml"].get<std::string>());

  // The file is now the override -t finds, and it converts.
  work_.write("post.md", "# 标题\n\n正文。\n");
  json converted = success(run({"wechat", "convert", "-i", "post.md", "-t", "midnight"}));
  EXPECT_EQ(converted["theme"], "midnight");
  json shown = success(run({"wechat", "themes", "show", "midnight"}));
  EXPECT_EQ(shown["source"], "file");
  EXPECT_EQ(shown["yaml"], builtIn["yaml"]);
}

TEST_F(NewcomerTest, ThemesShowOutputNeverReplacesWithoutForce) {
  const std::string target = "mine.yaml";
  work_.write(target, "name: mine\n");
  json err = failure(run({"wechat", "themes", "show", "default", "-o", target}), "INVALID_INPUT");
  EXPECT_EQ(err["message"], "mine.yaml already exists; give --force to replace it");
  EXPECT_EQ(err["details"]["path"], target);
  EXPECT_EQ(file(target), "name: mine\n");

  // A link where the file would go is refused too, and its target kept.
  work_.write("elsewhere.txt", "keep\n");
  ASSERT_EQ(symlink("elsewhere.txt", (work_.path() + "/link.yaml").c_str()), 0);
  failure(run({"wechat", "themes", "show", "default", "-o", "link.yaml"}), "INVALID_INPUT");
  EXPECT_EQ(file("elsewhere.txt"), "keep\n");

  json replaced = success(run({"wechat", "themes", "show", "default", "-o", target, "--force"}));
  EXPECT_EQ(replaced["replaced"], true);
  EXPECT_TRUE(file(target).starts_with("name: default")) << file(target);

  // A folder that cannot be made is an error envelope, and nothing is written.
  work_.write("blocker", "a file\n");
  failure(run({"wechat", "themes", "show", "default", "-o", "blocker/t.yaml"}), "INTERNAL_ERROR");
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/blocker/t.yaml"));
  // An unknown theme writes nothing.
  failure(run({"wechat", "themes", "show", "nope", "-o", "nope.yaml"}), "INVALID_INPUT");
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/nope.yaml"));
}

// Only the heading that gave the title leaves the body.
TEST_F(NewcomerTest, LaterLevelOneHeadingsStayInTheArticle) {
  work_.write("post.md", "# 第一\n\n甲。\n\n# 第二\n\n乙。\n");
  json data = success(run({"wechat", "convert", "-i", "post.md"}));
  EXPECT_EQ(data["title"], "第一");
  const std::string html = data["html"];
  EXPECT_EQ(html.find("第一"), std::string::npos) << html;
  size_t heading = html.find("<h1");
  ASSERT_NE(heading, std::string::npos) << html;
  EXPECT_LT(heading, html.find("第二"));
}

// 1,000 paragraphs of 19 characters are 19,000 characters of text, however
// many line feeds the HTML puts between them.
TEST_F(NewcomerTest, LengthCheckCountsTheVisibleText) {
  work_.write("cover.png", testing::png("cover"));
  work_.write("long.md", repeat("这是十九个字的段落用来数一数字符个数。\n\n", 1000));
  json data = success(run({"wechat", "draft", "create", "--title", "长文", "--markdown-file",
                           "long.md", "--cover", "cover.png", "--dry-run"}));
  EXPECT_EQ(data["content_chars"], 19000) << data["content_chars"];
}

// Every front matter failure says where, in the message and in details.
TEST_F(NewcomerTest, FrontMatterErrorsNameLineAndKey) {
  struct Case {
    const char* markdown;
    const char* message;
    int line;
    const char* key;  // empty: no key in details
  };
  const Case cases[] = {
      {"---\ntitle: t\nfootnotes: maybe\n---\nbody\n",
       "front matter: line 3, column 1: footnotes must be true or false, not text", 3, "footnotes"},
      {"---\ntitle: t\nbody without an end\n", nullptr, 1, ""},
      {"---\n- a\n---\nbody\n", nullptr, 2, ""},
  };
  for (const Case& c : cases) {
    work_.write("post.md", c.markdown);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"wechat", "convert", "-i", "post.md"},
          std::vector<std::string>{"wechat", "draft", "create", "--markdown-file", "post.md",
                                   "--dry-run"}}) {
      json err = failure(run(args), "INVALID_INPUT");
      if (c.message != nullptr) {
        EXPECT_EQ(err["message"], c.message) << c.markdown;
      }
      EXPECT_EQ(err["details"]["line"], c.line) << c.markdown << err;
      if (*c.key != '\0') {
        EXPECT_EQ(err["details"]["key"], c.key) << c.markdown;
      } else {
        EXPECT_FALSE(err["details"].contains("key")) << err;
      }
    }
  }
}

TEST_F(NewcomerTest, ProgressLinesAreQuietOnAskAndTrueAboutTheCache) {
  work_.write("img/a.png", testing::png("a"));
  work_.write("cover.png", testing::png("cover"));
  work_.write("post.md", "# 标题\n\n![a](img/a.png)\n");
  const std::vector<std::string> create = {"wechat",  "draft",   "create",   "--markdown-file",
                                           "post.md", "--cover", "cover.png"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = create;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };

  ProcessResult quiet = run(with({"--verbose", "--quiet"}));
  success(quiet);
  EXPECT_EQ(quiet.err, "");

  // Both images are in the upload cache now: nothing is said to upload.
  size_t uploads = server.uploadCount();
  ProcessResult again = run(with({"--verbose"}));
  success(again);
  EXPECT_EQ(server.uploadCount(), uploads);
  EXPECT_EQ(again.err.find("uploading"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("cached 1/2 img/a.png"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("cached 2/2 cover.png"), std::string::npos) << again.err;

  // A new image is uploaded and said to be.
  work_.write("img/b.png", testing::png("b"));
  work_.write("post.md", "# 标题\n\n![a](img/a.png)\n\n![b](img/b.png)\n");
  ProcessResult mixed = run(with({"-v"}));
  success(mixed);
  EXPECT_NE(mixed.err.find("cached 1/3 img/a.png"), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.err.find("uploading 2/3 img/b.png"), std::string::npos) << mixed.err;
}

TEST_F(NewcomerTest, PublishHintsResumeTheWaitAndAgreeWithTheMessage) {
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":0,"publish_id":"88"})"));
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":88,"publish_status":1})"));
  json running = success(run({"wechat", "publish", "DRAFT_1", "--wait", "--timeout", "1"}));
  EXPECT_EQ(running["finished"], false);
  EXPECT_NE(running["hint"].get<std::string>().find("--publish-id 88 --wait"), std::string::npos)
      << running["hint"];

  // An unknown draft: the message and details.hint give the same advice.
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":40007,"errmsg":"invalid media_id"})"));
  json err = failure(run({"wechat", "publish", "NO_SUCH_DRAFT"}), "WECHAT_API_ERROR");
  const std::string hint = err["details"]["hint"];
  const std::string message = err["message"];
  EXPECT_NE(hint.find("draft list"), std::string::npos) << hint;
  EXPECT_TRUE(message.ends_with("; hint: " + hint)) << message;
  EXPECT_EQ(message.find("封面"), std::string::npos) << message;
  EXPECT_EQ(err["details"]["errcode"], 40007);
}

}  // namespace
}  // namespace quillo
