// `quillo wechat draft create` end to end: the built program against the fake
// WeChat server on loopback, with a temporary home and working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "support/envelope.h"
#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"
#include "support/free_port.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::FakeReply;
using testing::FakeWeChatServer;
using testing::envelope;
using testing::failure;
using testing::jpeg;
using testing::png;
using testing::ProcessResult;
using testing::success;
using testing::TempDir;
using testing::unusedPort;

// Distinct strings, so expectNoSecrets can search every run's output for them.
constexpr const char* kAppId = "wx-e2e-app";
constexpr const char* kSecret = "E2E-APP-SECRET-93be41";
constexpr const char* kConfiguredToken = "E2E-CONFIGURED-TOKEN-c07d";
// The message a run gives when no title comes from the flag, the front matter or a level-one
// heading.
constexpr const char* kTitleRequired =
    "--title is required: the article gives no title in its front matter nor a level-one "
    "heading";

// Environment variables for one run. options() lays them over the fixture's run options, after the
// API base is set.
struct Env {
  std::map<std::string, std::optional<std::string>> vars;
};

// An app id and its secret, so the program has to fetch a token itself.
Env appCredentials() { return Env{{{"WECHAT_APP_ID", kAppId}, {"WECHAT_APP_SECRET", kSecret}}}; }
// An access token given directly and no app credentials.
Env tokenOnly() { return Env{{{"WECHAT_ACCESS_TOKEN", kConfiguredToken}}}; }
Env noCredentials() { return Env{}; }

class DraftCreateTest : public testing::FreshHome {
 protected:
  // Every test starts with the same files: two local images, a Markdown article that uses one
  // local and one remote image, and a ready-made HTML article.
  void SetUp() override {
    work_.write("posts/img/local.png", png("local"));
    work_.write("cover.png", png("cover"));
    // The fake server is also the remote image host, on loopback.
    server.reply("/images/r.png", FakeWeChatServer::file(png("remote")));
    // Images in the Markdown are relative to posts/, the article's own folder.
    work_.write("posts/article.md",
                "# Heading title\n\nFirst paragraph of the article.\n\n"
                "![local](img/local.png)\n\n![remote](" +
                    remoteURL("/images/r.png") + ")\n");
    // The HTML file's image path is relative to the working directory, posts/img/local.png, unlike
    // the Markdown one.
    work_.write("article.html", R"(<p>ready &amp; made</p><img src="posts/img/local.png">)");
  }

  // Runs share the token and the uploads through the home directory; a case
  // that needs a fresh account starts without them.
  void forgetCaches() const { std::filesystem::remove_all(home_.path() + "/.quillo"); }

  // Remote image addresses point at the fake server, so downloads show up in its request log.
  std::string remoteURL(const std::string& path) const { return server.baseUrl() + path; }

  // Runs quillo in the working directory with a fresh home, the fake server
  // as API base and only the given WeChat variables set.
  ProcessResult run(std::vector<std::string> args, const Env& env) {
    args.insert(args.begin(), {"wechat", "draft", "create"});
    if (allowLoopbackImages) args.push_back("--allow-private-images");
    ProcessResult r = testing::runQuillo(args, options(env));
    runs.push_back(r);
    return r;
  }

  // Runs any quillo command line in the same setting.
  ProcessResult runCommand(const std::vector<std::string>& args, const Env& env) {
    // Same setting as run(), but with the whole command line given by the caller; the result is
    // still recorded for TearDown.
    ProcessResult r = testing::runQuillo(args, options(env));
    runs.push_back(r);
    return r;
  }

  testing::ProcessOptions options(const Env& env) const {
    testing::ProcessOptions options = runOptions();
    // base is read at call time. A test that points it at another fake server sends every later
    // run there.
    options.env[kBaseEnv] = base;
    for (const auto& [k, v] : env.vars) options.env[k] = v;
    return options;
  }

  // The one article of the single draft request.
  json sentArticle() const {
    // Exactly one draft request is expected. On none, a null json is returned so the test goes on
    // to its other checks instead of crashing.
    auto drafts = server.requests(FakeWeChatServer::kDraftPath);
    EXPECT_EQ(drafts.size(), 1u);
    if (drafts.empty()) return json();
    // With exceptions off, a malformed body gives a discarded value, and the expectations fail
    // where an exception would have ended the test.
    json body = json::parse(drafts[0].body, nullptr, false);
    EXPECT_EQ(body["articles"].size(), 1u) << drafts[0].body;
    return body["articles"][0];
  }

  void TearDown() override {
    // Runs after each test and checks every output that run() or runCommand() recorded.
    for (const ProcessResult& r : runs) expectNoSecrets(r);
  }

  static void expectNoSecrets(const ProcessResult& r) {
    // The app secret, the configured token and the token the fake server hands out must not appear
    // in standard output or standard error.
    for (const char* secret : {kSecret, kConfiguredToken, FakeWeChatServer::kToken}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
  }

  // Environment variable that points quillo at the fake server instead of the real API.
  static constexpr const char* kBaseEnv = "QUILLO_WECHAT_API_BASE";
  // True by default, because the fixture's remote image is served from loopback.
  bool allowLoopbackImages = true;
  FakeWeChatServer server;
  // Initialised from server, so server must stay declared above base: members are built in
  // declaration order.
  std::string base = server.baseUrl();
  // Every result from run() and runCommand(), for TearDown.
  std::vector<ProcessResult> runs;
};

TEST_F(DraftCreateTest, FlagAndCredentialChecksComeFirstInOrder) {
  // The cases follow the order of the checks. A blank title is reported even with no input and no
  // credentials; the input choice comes before credentials; credentials come before the file is
  // opened. missing.md gives WECHAT_AUTH_ERROR without credentials, gives FILE_NOT_FOUND once a
  // token alone is set, and an app id without its secret still counts as missing.
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string code, message;
  } cases[] = {
      {{"--title", " \t "}, noCredentials(), "INVALID_INPUT", kTitleRequired},
      {{"--title", "T"},
       noCredentials(),
       "INVALID_INPUT",
       "exactly one of --markdown-file, --html-file or --stdin is required"},
      {{"--title", "T", "--markdown-file", "a.md", "--html-file", "b.html"},
       appCredentials(),
       "INVALID_INPUT",
       "exactly one of --markdown-file, --html-file or --stdin is required"},
      {{"--title", "T", "--markdown-file", "missing.md"},
       noCredentials(),
       "WECHAT_AUTH_ERROR",
       "missing wechat app_id or app_secret"},
      {{"--title", "T", "--markdown-file", "missing.md"},
       Env{{{"WECHAT_APP_ID", kAppId}}},
       "WECHAT_AUTH_ERROR",
       "missing wechat app_id or app_secret"},
      {{"--title", "T", "--markdown-file", "missing.md"},
       tokenOnly(),
       "FILE_NOT_FOUND",
       "markdown file not found: missing.md"},
      {{"--title", "T", "--html-file", "./gone/x.html"},
       appCredentials(),
       "FILE_NOT_FOUND",
       "html file not found: ./gone/x.html"},
      {{"--title", "T", "--markdown-file", "posts"},
       appCredentials(),
       "INVALID_INPUT",
       "read posts: is a directory"},
  };
  for (const Case& c : cases) {
    json err = failure(run(c.args, c.env), c.code);
    EXPECT_EQ(err["message"], c.message);
  }
  // None of these failures reached the network, not even a token request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DraftCreateTest, MissingCredentialsDetails) {
  json err = failure(run({"--title", "T", "--markdown-file", "missing.md"}, noCredentials()),
                     "WECHAT_AUTH_ERROR");
  // config_path is built from the fresh home, so the expected details change with each run's
  // temporary directory.
  EXPECT_EQ(err["details"], json::parse(R"({
      "config_path": ")" + home_.path() + R"(/.quillo/config.yaml",
      "env": ["WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN"],
      "loaded_files": [],
      "hint": "运行 quillo config set wechat.app_id <id> 与 wechat.app_secret <secret>，或设置对应环境变量。"
  })"));

  // Credentials from a configuration file count like the environment.
  work_.write("my.yaml",
              std::string("wechat:\n  app_id: ") + kAppId + "\n  app_secret: " + kSecret + "\n");
  ProcessResult r =
      run({"--config", "my.yaml", "--title", "T", "--html-file", "article.html"}, noCredentials());
  EXPECT_EQ(success(r)["media_id"], "DRAFT_1");
}

TEST_F(DraftCreateTest, MarkdownArticleUploadsLocalAndRemoteImagesWithOneTokenRequest) {
  ProcessResult r =
      run({"--title", "  Spaced title ", "--markdown-file", "posts/article.md"}, appCredentials());
  json data = success(r);
  EXPECT_EQ(data["media_id"], "DRAFT_1");
  // The flag's title is kept exactly as typed, surrounding spaces included.
  EXPECT_EQ(data["title"], "  Spaced title ");
  // No cover given: the first body image is uploaded as material and serves.
  EXPECT_EQ(data["thumb_media_id"], "COVER_1");
  EXPECT_EQ(data["cover_source"], "img/local.png");
  EXPECT_EQ(data["created"], true);
  // The local image is uploaded once, as permanent material for the cover, and that URL is reused
  // in the body. Only the remote image goes through uploadimg, which is why each endpoint sees one
  // request below.
  EXPECT_EQ(data["uploaded_images"], json::parse(R"([
      {"source": "img/local.png", "wechat_url": "https://mmbiz.qpic.cn/mmbiz_png/cover1/0?wx_fmt=png",
       "skipped": false},
      {"source": ")" + remoteURL("/images/r.png") +
                                                 R"(",
       "wechat_url": "https://mmbiz.qpic.cn/mmbiz_png/img2/0", "skipped": false}
  ])"));
  // The remote image comes from the fake server on loopback, which the run
  // allows and says so.
  // Nobody configured an author: the built-in one signs, and the run says so.
  ASSERT_EQ(data["warnings"].size(), 3u) << data;
  // The first warning says the built-in author was used.
  EXPECT_EQ(data["warnings"][0],
            "the author is the built-in default \"quillo\": give the article's author, or "
            "configure wechat.default_author");
  EXPECT_NE(data["warnings"][1].get<std::string>().find("loopback and private network"),
            std::string::npos);
  EXPECT_NE(data["warnings"][2].get<std::string>().find("img/local.png is the cover"),
            std::string::npos);
  // Keys in byte order, the image record in its declared order.
  EXPECT_NE(r.out.find(R"({"source":"img/local.png","wechat_url":)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("data":{"cover_source":"img/local.png","created":true,"digest":)"),
            std::string::npos)
      << r.out;

  // A single token fetch serves the material upload, the image upload and the draft. The legacy
  // token endpoint must not be tried.
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  EXPECT_EQ(server.count(FakeWeChatServer::kLegacyTokenPath), 0u);
  auto material = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(material.size(), 1u);
  ASSERT_EQ(material[0].parts.size(), 1u);
  EXPECT_EQ(material[0].parts[0].filename, "local.png");
  // The uploaded bytes are compared with the file's, not just the name.
  EXPECT_EQ(material[0].parts[0].content, png("local"));
  auto uploads = server.requests(FakeWeChatServer::kUploadImgPath);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].parts.at(0).filename, "r.png");
  EXPECT_EQ(uploads[0].parts.at(0).content, png("remote"));

  json article = sentArticle();
  EXPECT_EQ(article["title"], "  Spaced title ");
  EXPECT_EQ(article["author"], "quillo");  // the configured default author
  EXPECT_EQ(article["digest"], data["digest"]);
  EXPECT_NE(data["digest"].get<std::string>().find("First paragraph"), std::string::npos);
  EXPECT_EQ(article["thumb_media_id"], "COVER_1");
  std::string content = article["content"];
  EXPECT_NE(content.find(R"(src="https://mmbiz.qpic.cn/mmbiz_png/cover1/0?wx_fmt=png")"),
            std::string::npos)
      << content;
  EXPECT_NE(content.find(R"(src="https://mmbiz.qpic.cn/mmbiz_png/img2/0")"), std::string::npos)
      << content;
  // Neither the local path nor the remote address is left in the body: both were replaced by
  // WeChat URLs.
  EXPECT_EQ(content.find("img/local.png"), std::string::npos) << content;
  EXPECT_EQ(content.find("/images/r.png"), std::string::npos) << content;
  // The heading became the title and was taken out of the content.
  EXPECT_EQ(content.find("Heading title"), std::string::npos) << "the heading is not the body";
}

TEST_F(DraftCreateTest, ConfiguredAccessTokenIsUsedWithoutTokenRequest) {
  Env env = appCredentials();
  // Both a token and app credentials are set, and the token is used as given.
  env.vars["WECHAT_ACCESS_TOKEN"] = kConfiguredToken;
  success(run({"--title", "T", "--markdown-file", "posts/article.md"}, env));
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 0u);
  size_t calls = 0;
  for (const auto& req : server.requests()) {
    // Downloads from the fake image host carry no token, so they are skipped in the count.
    if (req.path.starts_with("/images/")) continue;  // the remote image host
    ++calls;
    EXPECT_EQ(req.query.find("access_token")->second, kConfiguredToken) << req.path;
  }
  EXPECT_EQ(calls, 4u);  // two images, one draft, the draft read back
}

TEST_F(DraftCreateTest, CoverUploadVersusCoverMediaID) {
  // The HTML article's image goes through uploadimg. Only the explicit cover goes to material.
  json uploaded = success(run(
      {"--title", "T", "--html-file", "article.html", "--cover", "cover.png"}, appCredentials()));
  // The body image is uploaded first, then the cover.
  EXPECT_EQ(uploaded["thumb_media_id"], "COVER_2");
  // cover_source appears only when the cover was taken from a body image.
  EXPECT_FALSE(uploaded.contains("cover_source"));
  auto material = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(material.size(), 1u);
  EXPECT_EQ(material[0].query.find("type")->second, "image");
  EXPECT_EQ(material[0].parts.at(0).content, png("cover"));
  EXPECT_EQ(sentArticle()["thumb_media_id"], "COVER_2");

  // A fresh server for each phase gives clean request logs and counters, and pointing base at it
  // sends the next run there.
  FakeWeChatServer second;
  base = second.baseUrl();
  json given = success(run({"--title", "T", "--html-file", "article.html", "--cover", "cover.png",
                            "--cover-media-id", "EXISTING_ID"},
                           appCredentials()));
  // When --cover and --cover-media-id are both given, the media id wins and the cover file is
  // never uploaded.
  EXPECT_EQ(given["thumb_media_id"], "EXISTING_ID");
  EXPECT_EQ(second.count(FakeWeChatServer::kMaterialPath), 0u);

  FakeWeChatServer third;
  base = third.baseUrl();
  json missing = failure(
      run({"--title", "T", "--html-file", "article.html", "--cover", "nope.png"}, appCredentials()),
      "INVALID_INPUT");
  // The missing cover is reported as a publishability problem, with the underlying open error.
  EXPECT_EQ(missing["message"],
            "article not publishable: cover nope.png: open nope.png: no such file or directory");
  // The missing cover is found before any request, including the token fetch.
  EXPECT_TRUE(third.requests().empty());
}

TEST_F(DraftCreateTest, HtmlArticleImagesAreUploadedLikeMarkdownOnes) {
  Env env = appCredentials();
  env.vars["WECHAT_AUTHOR"] = "Configured";
  // For an HTML file, an unknown theme does not fail the run, and a blank --author counts as not
  // given, so WECHAT_AUTHOR signs.
  json data = success(run({"--title", "T", "--html-file", "article.html", "--theme",
                           "no-such-theme", "--author", " \t"},
                          env));
  EXPECT_EQ(data["uploaded_images"], json::parse(R"([{"source": "posts/img/local.png",
      "wechat_url": "https://mmbiz.qpic.cn/mmbiz_png/cover1/0?wx_fmt=png", "skipped": false}])"));
  // HTML input yields no digest of its own.
  EXPECT_EQ(data["digest"], "");
  json article = sentArticle();
  EXPECT_EQ(
      article["content"],
      R"(<p>ready &amp; made</p><img src="https://mmbiz.qpic.cn/mmbiz_png/cover1/0?wx_fmt=png">)");
  // An empty digest is left out of the request, not sent as an empty string.
  EXPECT_FALSE(article.contains("digest"));
  EXPECT_EQ(article["author"], "Configured");

  FakeWeChatServer second;
  base = second.baseUrl();
  success(
      run({"--title", "T", "--html-file", "article.html", "--author", " Ann ", "--digest", "mine"},
          env));
  auto drafts = second.requests(FakeWeChatServer::kDraftPath);
  ASSERT_EQ(drafts.size(), 1u);
  json sent = json::parse(drafts[0].body)["articles"][0];
  // A non-blank author is sent as typed, with its surrounding spaces.
  EXPECT_EQ(sent["author"], " Ann ");
  EXPECT_EQ(sent["digest"], "mine");
}

TEST_F(DraftCreateTest, NoUploadImagesLeavesTheBodyAloneAndSaysSo) {
  json data = success(run({"--title", "T", "--markdown-file", "posts/article.md",
                           "--no-upload-images", "--cover", "cover.png", "--author", "A"},
                          appCredentials()));
  ASSERT_EQ(data["uploaded_images"].size(), 2u) << data;
  // Each body image is still listed, marked skipped with the reason.
  EXPECT_EQ(data["uploaded_images"][0],
            json::parse(R"({"source":"img/local.png","skipped":true,"reason":"upload disabled"})"));
  EXPECT_EQ(data["warnings"].size(), 3u) << data;
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);
  // Only the explicit cover is uploaded. The remote image is not even downloaded, as the next line
  // checks.
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 1u);  // the cover only
  EXPECT_EQ(server.count("/images/r.png"), 0u);
  std::string content = sentArticle()["content"];
  // The body keeps its local image path, since nothing replaced it.
  EXPECT_NE(content.find("img/local.png"), std::string::npos);
}

TEST_F(DraftCreateTest, WeChatFailuresMapToCodes) {
  const std::string ipHint =
      "调用方 IP 不在公众号 IP 白名单中，请在公众号后台「开发-基本配置」添加服务器 IP。";
  struct Case {
    std::string path;
    FakeReply reply;
    std::string code, message;
    // A null value means the error must carry no details member.
    json details;  // null: no details member
  } cases[] = {
      {FakeWeChatServer::kDraftPath,
       FakeWeChatServer::json(R"({"errcode":45003,"errmsg":"title size out of limit"})"),
       "WECHAT_API_ERROR",
       "wechat api error during create draft: errcode=45003 errmsg=title size out of limit; "
       "hint: 草稿标题超出限制，请将标题缩短到 32 个字符以内。",
       json{{"errcode", 45003},
            {"errmsg", "title size out of limit"},
            {"hint", "草稿标题超出限制，请将标题缩短到 32 个字符以内。"}}},
      {FakeWeChatServer::kDraftPath,
       FakeWeChatServer::json(R"({"errcode":40007,"errmsg":"invalid media_id"})"),
       "WECHAT_API_ERROR",
       "wechat api error during create draft: errcode=40007 errmsg=invalid media_id; hint: "
       "media_id 无效：封面或素材的 media_id 不属于本公众号或已被删除，请重新上传封面或改用 "
       "--cover。",
       json{{"errcode", 40007},
            {"errmsg", "invalid media_id"},
            {"hint",
             "media_id 无效：封面或素材的 media_id 不属于本公众号或已被删除，请重新上传封面或改用 "
             "--cover。"}}},
      {FakeWeChatServer::kTokenPath,
       FakeWeChatServer::json(R"({"errcode":40164,"errmsg":"invalid ip 10.1.2.3"})"),
       "WECHAT_API_ERROR",
       "wechat api error during get access_token: errcode=40164 errmsg=invalid ip 10.1.2.3; "
       "hint: " +
           ipHint,
       json{{"errcode", 40164}, {"errmsg", "invalid ip 10.1.2.3"}, {"hint", ipHint}}},
      {FakeWeChatServer::kUploadImgPath, FakeReply{502, "<html>Bad Gateway</html>", "text/html"},
       "WECHAT_API_ERROR", "", json()},
  };
  for (const Case& c : cases) {
    // A token and uploads cached by the previous case would skip the very endpoint a case makes
    // fail, so each case starts without the user's quillo directory.
    forgetCaches();
    FakeWeChatServer local;
    local.reply(c.path, c.reply);
    base = local.baseUrl();
    json err = failure(
        run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials()), c.code);
    // The 502 case pins only the prefix and leaves the decoder's own text free. The other cases
    // match exactly.
    if (c.message.empty()) {
      EXPECT_TRUE(err["message"].get<std::string>().starts_with(
          "wechat api error during decode uploadimg response: "))
          << err;
    } else {
      EXPECT_EQ(err["message"], c.message);
    }
    if (c.details.is_null()) {
      EXPECT_FALSE(err.contains("details")) << err;
    } else {
      EXPECT_EQ(err["details"], c.details);
    }
  }
}

TEST_F(DraftCreateTest, NetworkAndConversionFailures) {
  // A port nothing listens on, so the connection for the token fails.
  base = "http://127.0.0.1:" + std::to_string(unusedPort());
  json down = failure(run({"--title", "T", "--html-file", "article.html"}, appCredentials()),
                      "NETWORK_ERROR");
  EXPECT_TRUE(
      down["message"].get<std::string>().starts_with("network error during get access_token: "))
      << down;

  // This base ends in NETWORK_ERROR, and the message names the variable that set it. tokenOnly
  // means the run needs no token fetch first.
  base = "http://wechat-relay.example.com";
  json refused =
      failure(run({"--title", "T", "--html-file", "article.html"}, tokenOnly()), "NETWORK_ERROR");
  EXPECT_NE(refused["message"].get<std::string>().find("QUILLO_WECHAT_API_BASE"),
            std::string::npos);

  base = server.baseUrl();
  json theme =
      failure(run({"--title", "T", "--markdown-file", "posts/article.md", "-t", "no-such-theme"},
                  appCredentials()),
              "INVALID_INPUT");
  // The unknown theme fails the Markdown run, with the list of available themes in details.
  EXPECT_NE(theme["message"].get<std::string>().find("no-such-theme"), std::string::npos);
  EXPECT_TRUE(theme["details"]["available"].is_array()) << theme;
  // No earlier run in this test reached the fixture's server, so an empty log shows the theme is
  // checked before any token fetch.
  EXPECT_TRUE(server.requests().empty());
}

// Every way a run can end, with the secret and the tokens in play: neither
// the envelope nor standard error may ever show them.
TEST_F(DraftCreateTest, NoEnvelopeOrStderrEverShowsASecretOrToken) {
  const std::vector<std::string> markdown = {"--title",          "T",       "--markdown-file",
                                             "posts/article.md", "--cover", "cover.png"};
  struct Scenario {
    std::string name;
    std::function<void(FakeWeChatServer&)> setUp;
    // An empty base means the scenario's own server. A set base sends the run somewhere that
    // server is never asked.
    std::string base;  // empty: the scenario's server
    Env env;
  } scenarios[] = {
      {"success", [](FakeWeChatServer&) {}, "", appCredentials()},
      {"configured token", [](FakeWeChatServer&) {}, "", tokenOnly()},
      {"token refused",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kTokenPath,
                 FakeWeChatServer::json(R"({"errcode":40001,"errmsg":"invalid credential"})"));
       },
       "", appCredentials()},
      {"token answer broken off",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kTokenPath,
                 // A broken-off token that happens to start like the secret.
                 FakeWeChatServer::truncated(std::string(R"({"access_token":")") + kSecret));
       },
       "", appCredentials()},
      {"upload answer not json",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kUploadImgPath,
                 FakeReply{500, std::string("<pre>") + FakeWeChatServer::kToken + "</pre>",
                           "text/html"});
       },
       "", appCredentials()},
      {"upload broken off",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kUploadImgPath, FakeWeChatServer::truncated(R"({"url":")"));
       },
       "", appCredentials()},
      {"material refused",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kMaterialPath,
                 FakeWeChatServer::json(R"({"errcode":40001,"errmsg":"x"})"));
       },
       "", tokenOnly()},
      {"draft refused",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kDraftPath,
                 FakeWeChatServer::json(R"({"errcode":41001,"errmsg":"access_token missing"})"));
       },
       "", appCredentials()},
      {"draft answer not json",
       [](FakeWeChatServer& s) {
         s.reply(FakeWeChatServer::kDraftPath, FakeWeChatServer::truncated(R"({"media_id":)"));
       },
       "", tokenOnly()},
      {"nothing listens", [](FakeWeChatServer&) {},
       "http://127.0.0.1:" + std::to_string(unusedPort()), appCredentials()},
      {"refused base", [](FakeWeChatServer&) {}, "http://relay.example.com", appCredentials()},
  };
  for (const Scenario& s : scenarios) {
    // Each scenario starts without cached token or uploads, so it reaches the endpoint it set up.
    forgetCaches();
    FakeWeChatServer local;
    s.setUp(local);
    base = s.base.empty() ? local.baseUrl() : s.base;
    // --verbose writes progress to standard error, so both modes are checked.
    for (bool verbose : {false, true}) {
      std::vector<std::string> args = markdown;
      if (verbose) args.push_back("--verbose");
      ProcessResult r = run(args, s.env);
      // Every ending still prints an envelope on standard output.
      EXPECT_FALSE(r.out.empty()) << s.name;
      expectNoSecrets(r);
    }
  }
}

TEST_F(DraftCreateTest, ImagesWithChineseOrSpacedNamesAreUploaded) {
  work_.write("posts/img/图片.png", png("cjk"));
  work_.write("posts/img/my photo.png", png("spaced"));
  // <img/my photo.png> is the CommonMark form for a link destination that contains a space.
  work_.write("posts/names.md", "![a](img/图片.png)\n\n![b](<img/my photo.png>)\n");
  // --cover-media-id keeps the cover out of it, so both images go through uploadimg in body order.
  json data = success(
      run({"--title", "T", "--markdown-file", "posts/names.md", "--cover-media-id", "EXISTING"},
          appCredentials()));
  for (const json& image : data["uploaded_images"]) {
    EXPECT_EQ(image["skipped"], false) << data;
  }
  auto uploads = server.requests(FakeWeChatServer::kUploadImgPath);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].parts.at(0).content, png("cjk"));
  EXPECT_EQ(uploads[1].parts.at(0).content, png("spaced"));
  std::string content = sentArticle()["content"];
  // No body image keeps its relative address.
  EXPECT_EQ(content.find("src=\"img/"), std::string::npos) << content;
  EXPECT_NE(content.find("src=\"https://mmbiz.qpic.cn/mmbiz_png/img2/0\""), std::string::npos)
      << content;
}

// Formulas and diagrams drawn as pictures reach the body as data: PNG
// images: each is uploaded like a file and its src replaced by WeChat's URL.
TEST_F(DraftCreateTest, DataPicturesInTheConvertedBodyAreUploadedAndReplaced) {
  // The picture arrives as a data URI, made from known PNG bytes so the upload can be compared.
  const std::string picture = "data:image/png;base64," + base::base64Encode(png("formula"));
  const std::string img =
      R"(<img alt="E=mc^2" style="display: inline; width: 70px" src=")" + picture + R"(">)";
  work_.write("posts/pictures.md", "Energy " + img + " is known, and " + img + " again.\n");
  json data = success(
      run({"--title", "T", "--markdown-file", "posts/pictures.md", "--cover-media-id", "EXISTING"},
          appCredentials()));
  // The identical data URI appears twice yet yields one record and one upload, and both
  // occurrences then take the same URL.
  ASSERT_EQ(data["uploaded_images"].size(), 1u) << data;
  EXPECT_EQ(data["uploaded_images"][0]["source"], picture);
  EXPECT_EQ(data["uploaded_images"][0]["skipped"], false);
  auto uploads = server.requests(FakeWeChatServer::kUploadImgPath);
  ASSERT_EQ(uploads.size(), 1u);
  // A data URI has no file name, so the upload is named image.png.
  EXPECT_EQ(uploads[0].parts.at(0).filename, "image.png");
  EXPECT_EQ(uploads[0].parts.at(0).content, png("formula"));
  std::string content = sentArticle()["content"];
  EXPECT_EQ(content.find("data:"), std::string::npos) << content;
  const std::string url = data["uploaded_images"][0]["wechat_url"];
  size_t first = content.find("src=\"" + url + "\"");
  ASSERT_NE(first, std::string::npos) << content;
  // Searching again from just past the first match finds the second occurrence.
  EXPECT_NE(content.find("src=\"" + url + "\"", first + 1), std::string::npos) << content;
  // Only the src changes; the alt text stays.
  EXPECT_NE(content.find("alt=\"E=mc^2\""), std::string::npos) << content;
}

// The technical article of the browser check: inline, display and numbered
// formulas, currency, and three kinds of diagram (drawn when Chromium is here).
TEST_F(DraftCreateTest, ArticleWithFormulasAndDiagramsBecomesADraftOfInlineSvg) {
  std::ifstream in(std::string(QUILLO_SOURCE_DIR) + "/tests/browser/drawings.md");
  std::stringstream article;
  article << in.rdbuf();
  work_.write("posts/pi.md", article.str());
  // No --title: the title comes from the article itself.
  json data = success(
      run({"--markdown-file", "posts/pi.md", "--cover-media-id", "EXISTING"}, appCredentials()));
  EXPECT_EQ(data["title"], "用 Python 估算 π：从蒙特卡洛到收敛速度");
  std::string content = sentArticle()["content"];
  size_t svgs = 0;
  for (size_t at = content.find("<svg"); at != std::string::npos;
       at = content.find("<svg", at + 1)) {
    ++svgs;
  }
  // std::system returns 0 when the shell finds a chromium command, and the expected SVG count
  // depends on that.
  bool chromium = std::system("command -v chromium >/dev/null 2>&1") == 0;
  // Each of the two numbered formulas draws its number as a drawing of its own.
  EXPECT_EQ(svgs, chromium ? 14u : 11u) << content.substr(0, 2000);
  EXPECT_NE(content.find("$120"), std::string::npos);
  // The price text comes through with its quotes as numeric entities, its dollar sign intact.
  EXPECT_NE(content.find("price = &#34;$5&#34;"), std::string::npos);
  // None of these constructs may remain anywhere in the sent body.
  for (const char* banned : {"<defs", "<use", "<style", "<foreignObject", " id=", " class="}) {
    EXPECT_EQ(content.find(banned), std::string::npos) << banned;
  }
  // Formulas and diagrams arrive inline here, so nothing goes through image upload.
  EXPECT_TRUE(data["uploaded_images"].empty()) << data;
}

TEST_F(DraftCreateTest, ReplacingOneImageLeavesImagesWithLongerNamesAlone) {
  work_.write("posts/cover.jpg", jpeg("outer"));
  work_.write("posts/img/cover.jpg", jpeg("inner"));
  // Two images whose paths end alike, and the same file name once in plain text.
  work_.write("posts/two.md", "![c](cover.jpg)\n\n![bc](img/cover.jpg)\n\ncover.jpg in text\n");
  json data = success(
      run({"--title", "T", "--markdown-file", "posts/two.md", "--cover-media-id", "EXISTING"},
          appCredentials()));
  std::string content = sentArticle()["content"];
  ASSERT_EQ(data["uploaded_images"].size(), 2u);
  for (const json& image : data["uploaded_images"]) {
    std::string url = image["wechat_url"];
    EXPECT_NE(content.find("src=\"" + url + "\""), std::string::npos) << url << "\n" << content;
  }
  // A plain substring replacement of cover.jpg would turn img/cover.jpg into img/ followed by the
  // WeChat URL. No img/http shows each src was replaced whole.
  EXPECT_EQ(content.find("img/http"), std::string::npos) << content;
  // Text outside image addresses is left alone.
  EXPECT_NE(content.find("cover.jpg in text"), std::string::npos) << content;
}

TEST_F(DraftCreateTest, DevicesPipesAndHugeFilesAreRefusedTogetherBeforeAnythingIsSent) {
  std::string fifo = work_.path() + "/posts/pipe.png";
  // Opening a FIFO to read would block with no writer, so the run finishing at all shows it was
  // refused by its type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A sparse file: 100 MB long without taking the space.
  std::filesystem::resize_file(work_.write("posts/huge.png", png("x")), 100u << 20);
  work_.write("posts/bad.md", "![z](/dev/zero)\n\n![h](huge.png)\n\n![p](pipe.png)\n");
  json err =
      failure(run({"--title", "T", "--markdown-file", "posts/bad.md", "--cover", "/dev/zero"},
                  appCredentials()),
              "INVALID_INPUT");
  json problems = err["details"]["problems"];
  // Three body images and the cover are reported together, in body order and then the cover, in
  // one error.
  ASSERT_EQ(problems.size(), 4u) << err;
  EXPECT_NE(problems[0]["message"].get<std::string>().find("/dev/zero: not a regular file"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems[1]["message"].get<std::string>().find("more than 10485760"), std::string::npos)
      << problems;
  EXPECT_NE(problems[2]["message"].get<std::string>().find("pipe.png: not a regular file"),
            std::string::npos)
      << problems;
  EXPECT_EQ(problems[3]["field"], "cover");
  // All four are found before any request, including the token fetch.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DraftCreateTest, AnythingEscapingEndsInAnInternalErrorEnvelope) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory alone is larger than the address space
  // this test allows, so the program could not even start.
  GTEST_SKIP() << "address-space limits cannot be tested under AddressSanitizer";
#endif
  // Too little memory to read this article: the failure still answers.
  std::filesystem::resize_file(work_.write("big.html", ""), 300u << 20);
  testing::ProcessOptions opts = options(tokenOnly());
  // The shell sets the limit for this child alone, and exec keeps quillo's own exit status.
  // runProcess is used because run() cannot add the ulimit.
  ProcessResult r = testing::runProcess(
      "/bin/sh",
      {"-c", "ulimit -v 150000; exec \"$0\" wechat draft create --title T --html-file big.html",
       QUILLO_BINARY},
      opts);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  json j = envelope(r);
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["error"]["code"], "INTERNAL_ERROR") << r.out;
}

TEST_F(DraftCreateTest, CredentialsAndTokensWithQueryCharactersArriveIntact) {
  // Every character here has a meaning in a URL query.
  const std::string secret = "s&e+c#r=t%20";
  success(run({"--title", "T", "--html-file", "article.html"},
              Env{{{"WECHAT_APP_ID", kAppId}, {"WECHAT_APP_SECRET", secret}}}));
  auto tokens = server.requests(FakeWeChatServer::kTokenPath);
  ASSERT_EQ(tokens.size(), 1u);
  // The token is fetched by POST with a JSON body, so the secret reaches the server as written,
  // with nothing to escape.
  EXPECT_EQ(tokens[0].method, "POST");
  json body = json::parse(tokens[0].body);
  EXPECT_EQ(body, json::parse(R"({"grant_type":"client_credential","appid":")" +
                              std::string(kAppId) + R"(","secret":"s&e+c#r=t%20",
                              "force_refresh":false})"));

  FakeWeChatServer second;
  base = second.baseUrl();
  const std::string token = "tok&en+a#b=c";
  success(
      run({"--title", "T", "--html-file", "article.html"}, Env{{{"WECHAT_ACCESS_TOKEN", token}}}));
  ASSERT_FALSE(second.requests().empty());
  for (const auto& req : second.requests()) {
    // One access_token per request, equal to the token, means the & and = inside it did not split
    // the query into extra parameters.
    EXPECT_EQ(req.query.count("access_token"), 1u) << req.target;
    EXPECT_EQ(req.query.find("access_token")->second, token) << req.target;
  }
}

TEST_F(DraftCreateTest, ParallelRunsShareOneTokenAndUploadEachImageOnce) {
  constexpr int kRuns = 8;
  std::vector<ProcessResult> results(kRuns);
  std::vector<std::thread> threads;
  testing::ProcessOptions opts = options(appCredentials());
  // run() is bypassed because the threads would race on its shared runs vector. The loopback flag
  // that run() adds is spelled out here instead.
  std::vector<std::string> args = {
      "wechat", "draft",           "create",           "--title",
      "T",      "--markdown-file", "posts/article.md", "--allow-private-images"};
  for (int i = 0; i < kRuns; ++i) {
    // Each thread writes only its own slot of results, so no lock is needed. The joins below
    // happen before results is read.
    threads.emplace_back([&, i] { results[i] = testing::runQuillo(args, opts); });
  }
  for (std::thread& t : threads) t.join();
  for (const ProcessResult& r : results) {
    success(r);
    // These results never entered runs, so they are checked here instead of in TearDown.
    expectNoSecrets(r);
  }
  // All eight runs share the home directory, and one token fetch serves them all.
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  EXPECT_EQ(server.count(FakeWeChatServer::kLegacyTokenPath), 0u);
  EXPECT_EQ(server.uploadCount(), 2u);  // the local image and the remote one
  EXPECT_EQ(server.count(FakeWeChatServer::kDraftPath), static_cast<size_t>(kRuns));

  // The token lives in an owner-only file in the user's quillo directory.
  struct stat st;
  std::string tokenFile = home_.path() + "/.quillo/wechat-token-" + kAppId + ".json";
  ASSERT_EQ(stat(tokenFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The cached token file holds no copy of the app secret.
  EXPECT_EQ(testing::readAll(tokenFile).find(kSecret), std::string::npos);
}

TEST_F(DraftCreateTest, ARunThatFailedHalfwayUploadsOnlyWhatIsMissingTheSecondTime) {
  // The remote image's upload is refused after the cover, taken from the first body image, has
  // already gone through as material.
  server.reply(FakeWeChatServer::kUploadImgPath,
               FakeWeChatServer::json(R"({"errcode":40009,"errmsg":"image too large"})"));
  failure(run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials()),
          "WECHAT_API_ERROR");
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 1u);  // the cover went through

  // Same fixture, no forgetCaches: the second run sees the first run's token and uploads.
  server.reply(FakeWeChatServer::kUploadImgPath,
               FakeWeChatServer::json(R"({"url":"http://mmbiz.qpic.cn/mmbiz_png/again/0"})"));
  json data =
      success(run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials()));
  // The cover is not uploaded again, and the same thumb id is reused.
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 1u);
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 2u);
  EXPECT_EQ(data["thumb_media_id"], "COVER_1");
  // The token cached by the first run serves the second.
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
}

TEST_F(DraftCreateTest, EmptyCredentialsOfInitLocalDoNotHideTheUsersOwn) {
  ProcessResult set = runCommand({"config", "set", "wechat.app_id", kAppId}, noCredentials());
  ASSERT_EQ(set.exitCode, 0) << set.out;
  ASSERT_EQ(runCommand({"config", "set", "wechat.app_secret", kSecret}, noCredentials()).exitCode,
            0);
  // init --local writes a project configuration in the working directory.
  ASSERT_EQ(runCommand({"init", "--local"}, noCredentials()).exitCode, 0);
  ProcessResult got = runCommand({"config", "get", "wechat.app_id"}, noCredentials());
  // The project file does not hide the app id that the user's configuration holds.
  EXPECT_NE(got.out.find(kAppId), std::string::npos) << got.out;
  success(run({"--title", "T", "--html-file", "article.html"}, noCredentials()));

  // With the user's file gone, the error names both files that were read.
  std::filesystem::remove(home_.path() + "/.quillo/config.yaml");
  work_.write(".quillo/extra", "");
  json err = failure(run({"--title", "T", "--html-file", "article.html"}, noCredentials()),
                     "WECHAT_AUTH_ERROR");
  // With the user's file removed, only the project file from init --local is read, and details
  // give it by its relative path.
  EXPECT_EQ(err["details"]["loaded_files"], json::array({".quillo/config.yaml"})) << err;
}

// Text on standard input has no folder: its images and its front matter's
// cover are found in --base-dir.
TEST_F(DraftCreateTest, MarkdownTextFromStdinFindsItsImagesInTheBaseFolder) {
  testing::ProcessOptions stdinRun = options(appCredentials());
  stdinRun.stdinData = "---\ntitle: From text\ncover: img/local.png\n---\n![local](img/local.png)\n";
  // run() cannot pass standard input, so this calls runQuillo and records the result itself for
  // the secret check in TearDown.
  ProcessResult r = testing::runQuillo(
      {"wechat", "draft", "create", "--stdin", "--base-dir", "posts"}, stdinRun);
  runs.push_back(r);
  json data = success(r);
  EXPECT_EQ(data["title"], "From text");
  // The front matter's cover and the body image both resolve inside --base-dir.
  EXPECT_EQ(data["uploaded_images"][0]["source"], "img/local.png");
  EXPECT_EQ(data["uploaded_images"][0]["skipped"], false);
  auto material = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(material.size(), 1u);
  EXPECT_EQ(material[0].parts.at(0).content, png("local"));

  json misplaced = failure(run({"--title", "T", "--markdown-file", "posts/article.md",
                                "--base-dir", "posts"},
                               appCredentials()),
                           "INVALID_INPUT");
  // --base-dir is refused with a file input, because a file's images resolve beside it.
  EXPECT_EQ(misplaced["message"], "--base-dir is for --stdin: a file's images are found beside it");
}

TEST_F(DraftCreateTest, DryRunChecksEverythingAndSendsNothing) {
  json data = success(
      run({"--title", "T", "--markdown-file", "posts/article.md", "--dry-run"}, appCredentials()));
  // A dry run makes no request of any kind, not even for the remote image.
  EXPECT_TRUE(server.requests().empty());  // no token, no download, no upload
  EXPECT_EQ(data["dry_run"], true);
  EXPECT_EQ(data["created"], false);
  EXPECT_EQ(data["media_id"], "");
  EXPECT_EQ(data["cover_source"], "img/local.png");
  json planned = data["would_upload"];
  // The plan lists the body image as cover material, then the remote image as a download.
  ASSERT_EQ(planned.size(), 2u) << data;
  EXPECT_EQ(planned[0]["route"], "material");
  EXPECT_EQ(planned[0]["format"], "PNG");
  EXPECT_EQ(planned[1]["route"], "download");
  EXPECT_GT(data["content_bytes"].get<int64_t>(), 0);

  // A 40-character title and a 17-character author are each reported, and both come back in one
  // error.
  json err = failure(run({"--title", std::string(40, 'x'), "--markdown-file", "posts/article.md",
                          "--dry-run", "--author", std::string(17, 'a')},
                         appCredentials()),
                     "INVALID_INPUT");
  EXPECT_EQ(err["details"]["problems"].size(), 2u) << err;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DraftCreateTest, EveryProblemIsReportedAtOnceAndNothingIsUploaded) {
  // The declared type is image/png, but the bytes are HTML.
  server.reply("/images/page.png", FakeWeChatServer::file("<html>not found</html>", "image/png"));
  // The address redirects to itself and never resolves.
  server.reply("/images/loop.png", FakeWeChatServer::redirect("/images/loop.png"));
  work_.write("posts/text.png", "just text");
  // Only the first 12 bytes of a valid PNG, so the file is cut short.
  work_.write("posts/cut.png", png("whole").substr(0, 12));
  work_.write("posts/problems.md",
              "![m](img/missing.png)\n\n![t](text.png)\n\n![c](cut.png)\n\n"
              "![h](" +
                  remoteURL("/images/page.png") +
                  ")\n\n"
                  "![l](" +
                  remoteURL("/images/loop.png") + ")\n");
  // A 33-character title and a 129-character digest add two more problems to the image ones.
  json err = failure(run({"--title", std::string(33, 'x'), "--markdown-file", "posts/problems.md",
                          "--digest", std::string(129, 'd')},
                         appCredentials()),
                     "INVALID_INPUT");
  json problems = err["details"]["problems"];
  std::vector<std::string> fields;
  for (const json& p : problems) fields.push_back(p["field"]);
  // Problems are listed by field, title and digest first, then each image, then the cover.
  EXPECT_EQ(fields, (std::vector<std::string>{"title", "digest", "image", "image", "image", "image",
                                              "image", "cover"}))
      << problems;
  std::string all = problems.dump();
  for (const char* part : {"file not found", "not a JPEG, PNG, GIF or BMP", "truncated PNG",
                           "more than 3 redirects"}) {
    EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
  }
  // Nothing is uploaded and no token is fetched, even though some images were readable.
  EXPECT_EQ(server.uploadCount(), 0u);
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 0u);
}

TEST_F(DraftCreateTest, RemoteImagesOnLoopbackAreRefusedOutsideTests) {
  allowLoopbackImages = false;
  json err = failure(run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials()),
                     "INVALID_INPUT");
  // Without the flag, a loopback image address is refused.
  EXPECT_NE(err["message"].get<std::string>().find("private, loopback or link-local"),
            std::string::npos)
      << err;
  // The refusal comes before the download.
  EXPECT_EQ(server.count("/images/r.png"), 0u);
}

TEST_F(DraftCreateTest, VerboseRunsReportEachUploadOnStderr) {
  ProcessResult r =
      run({"--title", "T", "--markdown-file", "posts/article.md", "--verbose"}, appCredentials());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(envelope(r)["ok"], true);
  // Each upload prints its index, total, source and size on standard error.
  EXPECT_NE(r.err.find("uploading 1/2 img/local.png (1 KB)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("uploading 2/2 " + remoteURL("/images/r.png") + " (1 KB)\n"),
            std::string::npos)
      << r.err;
  ProcessResult quiet =
      run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials());
  // Without --verbose, standard error stays empty.
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

TEST_F(DraftCreateTest, FrontMatterFillsWhatTheFlagsLeaveOpen) {
  work_.write("posts/fm.md",
              "---\ntitle: Front title\nauthor: Fm Author\ndigest: Fm digest\n"
              "cover: img/local.png\nsource_url: https://example.com/original\n"
              "footnotes: false\ntags: [a, b]\n---\n\n# Heading title\n\n"
              "See [the site](https://example.com/x).\n");
  json data = success(run({"--markdown-file", "posts/fm.md"}, appCredentials()));
  EXPECT_EQ(data["title"], "Front title");
  // title_source reports where the title came from.
  EXPECT_EQ(data["title_source"], "front_matter");
  // meta echoes every front-matter key, including tags, which are not sent to WeChat.
  EXPECT_EQ(data["meta"], json::parse(R"({
      "title": "Front title", "author": "Fm Author", "digest": "Fm digest",
      "cover": "img/local.png", "source_url": "https://example.com/original",
      "footnotes": false, "tags": ["a", "b"]})"));
  json article = sentArticle();
  EXPECT_EQ(article["title"], "Front title");
  EXPECT_EQ(article["author"], "Fm Author");
  EXPECT_EQ(article["digest"], "Fm digest");
  // source_url is sent as content_source_url.
  EXPECT_EQ(article["content_source_url"], "https://example.com/original");
  EXPECT_EQ(article["thumb_media_id"], "COVER_1");
  // The cover path is relative to the article, and the front matter never
  // reaches the body; footnotes: false keeps the link a link.
  auto material = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(material.size(), 1u);
  // The cover path in front matter resolved under posts/, the article's folder.
  EXPECT_EQ(material[0].parts.at(0).content, png("local"));
  std::string content = article["content"];
  EXPECT_EQ(content.find("source_url"), std::string::npos) << content;
  EXPECT_NE(content.find("href=\"https://example.com/x\""), std::string::npos) << content;
}

TEST_F(DraftCreateTest, TitleComesFromFlagThenFrontMatterThenHeading) {
  work_.write(
      "posts/fm.md",
      "---\ntitle: Front title\nauthor: Fm Author\ncover_media_id: M_C\n---\n# Heading title\n");
  work_.write("posts/bare.md", "Only a paragraph.\n");
  struct Case {
    std::vector<std::string> args;
    std::string title, source, author;
  } cases[] = {
      {{"--markdown-file", "posts/fm.md", "--title", "Flag title", "--author", "Flag Author"},
       "Flag title",
       "flag",
       "Flag Author"},
      {{"--markdown-file", "posts/fm.md"}, "Front title", "front_matter", "Fm Author"},
      {{"--markdown-file", "posts/article.md"}, "Heading title", "heading", "quillo"},
  };
  // Each case creates a draft on the same server.
  for (const Case& c : cases) {
    json data = success(run(c.args, appCredentials()));
    EXPECT_EQ(data["title"], c.title);
    EXPECT_EQ(data["title_source"], c.source);
    // back() is the draft request of the run just made.
    json body = json::parse(server.requests(FakeWeChatServer::kDraftPath).back().body);
    EXPECT_EQ(body["articles"][0]["title"], c.title);
    // The author follows the same order: the flag, then front matter, then the built-in "quillo".
    EXPECT_EQ(body["articles"][0]["author"], c.author);
  }
  // An article without front matter has no meta.
  EXPECT_FALSE(envelope(runs.back())["data"].contains("meta"));

  // before is taken after the three successful runs, so the bound below counts only the failing
  // run's requests.
  size_t before = server.requests().size();
  json err = failure(run({"--markdown-file", "posts/bare.md"}, appCredentials()), "INVALID_INPUT");
  EXPECT_EQ(err["message"], kTitleRequired);
  // Three drafts came from the successful cases and none from bare.md.
  EXPECT_EQ(server.count(FakeWeChatServer::kDraftPath), 3u);
  EXPECT_LE(server.requests().size(), before + 1);  // at most the token
}

TEST_F(DraftCreateTest, BrokenFrontMatterSendsNothing) {
  work_.write("posts/bad.md", "---\ntitle: [unclosed\n---\n# H\n");
  work_.write("posts/typed.md", "---\nfootnotes: maybe\n---\n# H\n");
  // A YAML syntax error and a wrongly typed value both fail with a front-matter message.
  for (const char* file : {"posts/bad.md", "posts/typed.md"}) {
    json err =
        failure(run({"--title", "T", "--markdown-file", file}, appCredentials()), "INVALID_INPUT");
    EXPECT_NE(err["message"].get<std::string>().find("front matter"), std::string::npos) << err;
  }
  // Neither run sent anything.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

using testing::FakeDraftStore;

// The rest of the road: drafts already in the account, and publishing.
class DraftRoadTest : public DraftCreateTest {
 protected:
  // Prepends "wechat", so tests name just the subcommand, and runs with app credentials.
  ProcessResult wechat(std::vector<std::string> args) {
    args.insert(args.begin(), "wechat");
    return runCommand(args, appCredentials());
  }

  static json body(const testing::RecordedRequest& r) { return json::parse(r.body); }

  // Built after the base class, and so after the server it serves drafts through.
  FakeDraftStore store{server};
};

TEST_F(DraftRoadTest, NewCommandsComplete) {
  ProcessResult script = runCommand({"completion", "bash"}, noCredentials());
  // Sources the completion script, sets COMP_WORDS and COMP_CWORD as bash does, calls the
  // completion function and prints the candidates. index is the position of the word being
  // completed.
  auto complete = [&](const std::string& words, int index) {
    return testing::runProcess("/bin/bash",
                               {"-c", script.out + "\nCOMP_WORDS=(" + words +
                                          "); COMP_CWORD=" + std::to_string(index) +
                                          "\n__quillo_complete; echo \"${COMPREPLY[*]}\""})
        .out;
  };
  // '' is an empty fourth word, so every subcommand of draft is offered.
  std::string drafts = complete("quillo wechat draft ''", 3);
  for (const char* name : {"create", "list", "get", "update", "delete"}) {
    EXPECT_NE(drafts.find(name), std::string::npos) << name << " in " << drafts;
  }
  EXPECT_NE(complete("quillo wechat pu", 2).find("publish"), std::string::npos);
  EXPECT_NE(complete("quillo wechat draft list --w", 4).find("--with-content"), std::string::npos);
  EXPECT_NE(complete("quillo wechat draft create --up", 4).find("--update-existing"),
            std::string::npos);
}

TEST_F(DraftRoadTest, ListWalksEveryPageNewestFirst) {
  // Forty-five drafts: with 20 per page, a full listing takes three pages.
  for (int i = 1; i <= 45; ++i) store.add("Post " + std::to_string(i));
  json all = success(wechat({"draft", "list", "--all"}));
  EXPECT_EQ(all["total_count"], 45);
  ASSERT_EQ(all["drafts"].size(), 45u);
  EXPECT_EQ(all["drafts"][0]["title"], "Post 45");
  EXPECT_EQ(all["drafts"][44]["title"], "Post 1");
  EXPECT_EQ(all["drafts"][0]["media_id"], "OLD_45");
  EXPECT_TRUE(all["drafts"][0]["update_time"].is_number());
  EXPECT_FALSE(all["drafts"][0]["articles"][0].contains("content"));
  auto pages = server.requests("/cgi-bin/draft/batchget");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Pages are requested at offsets 0, 20 and 40, each for 20 drafts, without content.
    EXPECT_EQ(body(pages[i]), json({{"offset", 20 * i}, {"count", 20}, {"no_content", 1}}));
  }

  json page = success(wechat({"draft", "list", "--offset", "5", "--count", "3", "--with-content"}));
  EXPECT_EQ(page["item_count"], 3);
  // Newest first, so offset 5 starts at Post 40, which is 45 minus 5.
  EXPECT_EQ(page["drafts"][0]["title"], "Post 40");
  EXPECT_EQ(page["drafts"][0]["articles"][0]["content"], "<p>x</p>");
  // --with-content asks for content by sending no_content 0.
  EXPECT_EQ(body(server.requests("/cgi-bin/draft/batchget").back())["no_content"], 0);
}

// WeChat's count can run ahead of its pages; a list cut short by an empty
// page says how short, and a full one says nothing.
TEST_F(DraftRoadTest, ListWarnsWhenAnEmptyPageEndsItShort) {
  for (int i = 1; i <= 25; ++i) store.add("Post " + std::to_string(i));
  json whole = success(wechat({"draft", "list", "--all"}));
  EXPECT_EQ(whole["warnings"], json::array());

  // The store's count now runs 7 above the 25 drafts it really holds, 32 in all.
  store.overcount(7);
  json all = success(wechat({"draft", "list", "--all"}));
  EXPECT_EQ(all["total_count"], 32);
  EXPECT_EQ(all["drafts"].size(), 25u);
  EXPECT_EQ(all["warnings"],
            json::array({"listed 25 drafts but WeChat counts 32: the page at offset 25 came "
                         "back empty"}));

  // A single page past the real end gives the same kind of warning.
  json page = success(wechat({"draft", "list", "--offset", "30"}));
  EXPECT_EQ(page["warnings"],
            json::array({"listed 0 drafts but WeChat counts 32: the page at offset 30 came "
                         "back empty"}));
}

TEST_F(DraftRoadTest, BadArgumentsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"draft", "list", "--count", "21"}, "--count must be a whole number from 1 to 20"},
      {{"draft", "list", "--count", "x"}, "--count must be a whole number from 1 to 20"},
      {{"draft", "list", "--offset", "-1"}, "--offset must be a whole number from 0 to 2147483647"},
      {{"draft", "get", " "}, "MEDIA_ID is required"},
      {{"draft", "update", "M"}, "exactly one of --markdown-file, --html-file or --stdin is required"},
      {{"draft", "update", "M", "--html-file", "article.html"}, kTitleRequired},
      {{"publish"}, "exactly one of MEDIA_ID or --publish-id is required"},
      {{"publish", "M", "--wait", "--timeout", "0"},
       "--timeout must be a whole number of seconds from 1 to 3600"},
  };
  for (const Case& c : cases) {
    json err = failure(wechat(c.args), "INVALID_INPUT");
    EXPECT_EQ(err["message"], c.message);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DraftRoadTest, UnknownMediaIDGetsADraftHint) {
  const std::vector<std::vector<std::string>> commands = {
      {"draft", "get", "NOPE"},
      {"draft", "delete", "NOPE"},
      {"draft", "update", "NOPE", "--title", "T", "--html-file", "article.html"},
  };
  for (const auto& args : commands) {
    // Each command gets errcode 40007 for an unknown id, and its hint names the draft list
    // command.
    json err = failure(wechat(args), "WECHAT_API_ERROR");
    EXPECT_EQ(err["details"]["errcode"], 40007) << err;
    EXPECT_NE(err["details"]["hint"].get<std::string>().find("quillo wechat draft list"),
              std::string::npos)
        << err;
  }
}

TEST_F(DraftRoadTest, GetUpdateAndDeleteInPlace) {
  std::string id = store.add("Old title", "<p>old</p>");
  json got = success(wechat({"draft", "get", id}));
  EXPECT_EQ(got["articles"][0]["title"], "Old title");
  EXPECT_EQ(got["articles"][0]["content"], "<p>old</p>");

  json updated = success(wechat(
      {"draft", "update", id, "--markdown-file", "posts/article.md", "--allow-private-images"}));
  EXPECT_EQ(updated["media_id"], id);
  EXPECT_EQ(updated["updated"], true);
  EXPECT_EQ(updated["title_source"], "heading");
  ASSERT_EQ(store.drafts().size(), 1u);
  json article = store.drafts()[0].articles[0];
  EXPECT_EQ(article["title"], "Heading title");
  // Images went the same way as for a new draft: uploaded, addresses replaced.
  std::string content = article["content"];
  EXPECT_NE(content.find("https://mmbiz.qpic.cn/"), std::string::npos) << content;
  EXPECT_EQ(content.find("img/local.png"), std::string::npos) << content;
  // The update targets the draft by its media id and the first article, index 0.
  json sent = body(server.requests("/cgi-bin/draft/update").at(0));
  EXPECT_EQ(sent["media_id"], id);
  EXPECT_EQ(sent["index"], 0);

  // stdin is a pipe here, as for an agent: no --yes needed.
  json deleted = success(wechat({"draft", "delete", id}));
  EXPECT_EQ(deleted["deleted"], true);
  EXPECT_TRUE(store.drafts().empty());
}

TEST_F(DraftRoadTest, DeleteAtATerminalNeedsYes) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) for a terminal";
  std::string id = store.add("Keep me");
  // script(1) gives the run a terminal as standard input.
  auto atTerminal = [&](const std::string& extra) {
    // script -qec runs the command on a pseudo-terminal and returns the command's own status. The
    // typescript goes to /dev/null.
    return testing::runProcess(
        "/usr/bin/script",
        {"-qec", std::string(QUILLO_BINARY) + " wechat draft delete " + id + extra, "/dev/null"},
        options(appCredentials()));
  };
  ProcessResult refused = atTerminal("");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("confirm with --yes"), std::string::npos) << refused.out;
  EXPECT_EQ(store.drafts().size(), 1u);
  // Without --yes, nothing is sent at all.
  EXPECT_TRUE(server.requests().empty());

  ProcessResult confirmed = atTerminal(" --yes");
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
  EXPECT_TRUE(store.drafts().empty());
}

TEST_F(DraftRoadTest, CreateUpdateExistingNeverLeavesACopy) {
  std::string old = store.add("Same title");
  std::vector<std::string> args = {"--title", "Same title", "--html-file", "article.html",
                                   "--update-existing"};
  // A draft with the same title is updated in place: no new draft is created.
  json first = success(run(args, appCredentials()));
  EXPECT_EQ(first["media_id"], old);
  EXPECT_EQ(first["updated"], true);
  EXPECT_EQ(first["created"], false);
  EXPECT_EQ(server.count(FakeWeChatServer::kDraftPath), 0u);

  // args[1] is the title's value.
  args[1] = "Other title";
  json created = success(run(args, appCredentials()));
  EXPECT_EQ(created["created"], true);
  EXPECT_EQ(created["updated"], false);
  // The retry finds the draft the previous run made and updates it, so the account ends with two
  // drafts, not three.
  json retried = success(run(args, appCredentials()));
  EXPECT_EQ(retried["updated"], true);
  EXPECT_EQ(retried["media_id"], created["media_id"]);
  EXPECT_EQ(store.drafts().size(), 2u);
}

TEST_F(DraftRoadTest, PublishWaitsForTheArticleURL) {
  // 2247483647 is larger than 2147483647, the largest signed 32-bit number. The envelope gives it
  // as a string, and it is sent back as a number.
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":0,"publish_id":2247483647,"msg_data_id":9})"));
  int polls = 0;
  // polls is captured by reference: the first poll reports status 1, and the second reports the
  // finished article.
  server.on("/cgi-bin/freepublish/get", [&polls](const testing::RecordedRequest&) {
    if (++polls < 2)
      return FakeWeChatServer::json(R"({"publish_id":2247483647,"publish_status":1})");
    return FakeWeChatServer::json(
        R"({"publish_id":2247483647,"publish_status":0,"article_id":"ART_1",)"
        R"("article_detail":{"count":1,"item":[{"idx":1,"article_url":"https://mp.example.com/s/1"}]}})");
  });
  json data = success(wechat({"publish", "DRAFT_1", "--wait"}));
  EXPECT_EQ(data["status"], "published");
  EXPECT_EQ(data["publish_id"], "2247483647");
  EXPECT_EQ(data["article_id"], "ART_1");
  EXPECT_EQ(data["article_url"], "https://mp.example.com/s/1");
  EXPECT_EQ(data["finished"], true);
  // Two polls: one while running, one when published.
  EXPECT_EQ(data["polls"], 2);
  EXPECT_EQ(body(server.requests("/cgi-bin/freepublish/submit").at(0)),
            json({{"media_id", "DRAFT_1"}}));
  EXPECT_EQ(body(server.requests("/cgi-bin/freepublish/get").at(0)),
            json({{"publish_id", 2247483647}}));

  // Without --wait the answer is the accepted task only.
  json submitted = success(wechat({"publish", "DRAFT_2"}));
  EXPECT_EQ(submitted["status"], "submitted");
  // Without --wait there is no further poll; the count stays at the earlier two.
  EXPECT_EQ(server.count("/cgi-bin/freepublish/get"), 2u);
}

TEST_F(DraftRoadTest, PublishThatFailsOrOutlastsTheWait) {
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":0,"publish_id":"77"})"));
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":77,"publish_status":4,"fail_idx":[1,2]})"));
  json err = failure(wechat({"publish", "DRAFT_1", "--wait"}), "WECHAT_API_ERROR");
  // Status 4 ends the wait with the status named review_refused, and the failing indexes are kept
  // in details.
  EXPECT_EQ(err["message"], "publication 77 ended: review_refused");
  EXPECT_EQ(err["details"]["fail_idx"], json({1, 2}));
  EXPECT_EQ(err["details"]["publish_id"], "77");
  EXPECT_FALSE(err["details"]["hint"].get<std::string>().empty());

  // Still running when the wait ends: no failure, and the way to resume
  // without submitting again.
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":77,"publish_status":1})"));
  // With status 1 and a one-second wait, the run succeeds as still publishing.
  json running = success(wechat({"publish", "DRAFT_1", "--wait", "--timeout", "1"}));
  EXPECT_EQ(running["status"], "publishing");
  EXPECT_EQ(running["finished"], false);
  EXPECT_NE(running["hint"].get<std::string>().find("--publish-id 77"), std::string::npos);

  size_t submits = server.count("/cgi-bin/freepublish/submit");
  // --publish-id resumes polling without a new submission.
  json resumed = success(wechat({"publish", "--publish-id", "77", "--timeout", "1"}));
  EXPECT_EQ(resumed["submitted"], false);
  EXPECT_EQ(server.count("/cgi-bin/freepublish/submit"), submits);
}

// A retried publish (a client that gave up on its wait, say) follows the
// publication already under way instead of publishing the article twice.
TEST_F(DraftRoadTest, PublishingADraftAgainFollowsItsRunningPublication) {
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":0,"publish_id":"501"})"));
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":501,"publish_status":1})"));
  json first = success(wechat({"publish", "DRAFT_1"}));
  EXPECT_EQ(first["submitted"], true);
  // The second publish of DRAFT_1 finds publication 501 and follows it instead of submitting
  // again.
  json again = success(wechat({"publish", "DRAFT_1", "--wait", "--timeout", "1"}));
  EXPECT_EQ(again["submitted"], false);
  EXPECT_EQ(again["publish_id"], "501");
  EXPECT_EQ(again["status"], "publishing");
  EXPECT_EQ(server.count("/cgi-bin/freepublish/submit"), 1u);

  // Published: still the same publication.
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":501,"publish_status":0,"article_id":"A"})"));
  // A finished publication is also followed, not submitted again.
  EXPECT_EQ(success(wechat({"publish", "DRAFT_1"}))["submitted"], false);
  EXPECT_EQ(server.count("/cgi-bin/freepublish/submit"), 1u);

  // Failed: a new submission is what the writer asks for.
  server.reply("/cgi-bin/freepublish/get",
               FakeWeChatServer::json(R"({"publish_id":501,"publish_status":3})"));
  // Status 3 counts as failed, so this run submits again.
  EXPECT_EQ(success(wechat({"publish", "DRAFT_1"}))["submitted"], true);
  EXPECT_EQ(server.count("/cgi-bin/freepublish/submit"), 2u);
}

TEST_F(DraftRoadTest, PublishRefusedToUnverifiedAccountsExplainsWhy) {
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::json(R"({"errcode":48001,"errmsg":"api unauthorized"})"));
  json err = failure(wechat({"publish", "DRAFT_1", "--wait"}), "WECHAT_API_ERROR");
  EXPECT_EQ(err["details"]["errcode"], 48001);
  EXPECT_NE(err["details"]["hint"].get<std::string>().find("未认证"), std::string::npos) << err;
  // The refused submission leaves no publication to poll.
  EXPECT_EQ(server.count("/cgi-bin/freepublish/get"), 0u);
}

}  // namespace
}  // namespace quillo
