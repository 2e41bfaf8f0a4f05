// `quillo wechat draft create` end to end: the built program against the fake
// WeChat server on loopback, with a temporary home and working directory.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/run_process.h"
#include "wechat/fake_wechat_server.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::FakeReply;
using testing::FakeWeChatServer;
using testing::ProcessResult;
using testing::TempDir;

constexpr const char* kAppId = "wx-e2e-app";
constexpr const char* kSecret = "E2E-APP-SECRET-93be41";
constexpr const char* kConfiguredToken = "E2E-CONFIGURED-TOKEN-c07d";

// The port of a socket that was bound and closed again: nothing listens there.
int unusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

struct Env {
  std::map<std::string, std::optional<std::string>> vars;
};

Env appCredentials() { return Env{{{"WECHAT_APP_ID", kAppId}, {"WECHAT_APP_SECRET", kSecret}}}; }
Env tokenOnly() { return Env{{{"WECHAT_ACCESS_TOKEN", kConfiguredToken}}}; }
Env noCredentials() { return Env{}; }

class DraftCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work.write("posts/img/local.png", std::string("\x89PNG local", 10));
    work.write("cover.png", "cover bytes");
    work.write("posts/article.md",
               "# Heading title\n\nFirst paragraph of the article.\n\n"
               "![local](img/local.png)\n\n![remote](https://cdn.example.com/r.png)\n\n"
               "![missing](img/missing.png)\n");
    work.write("article.html", R"(<p>ready &amp; made</p><img src="img/local.png">)");
  }

  // Runs quillo in the working directory with a fresh home, the fake server
  // as API base and only the given WeChat variables set.
  ProcessResult run(std::vector<std::string> args, const Env& env) {
    testing::ProcessOptions options;
    options.workDir = work.path();
    options.env["HOME"] = home.path();
    options.env[kBaseEnv] = base;
    for (const char* name : {"WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN",
                             "WECHAT_AUTHOR", "WECHAT_THEME"}) {
      options.env[name] = std::nullopt;
    }
    for (const auto& [k, v] : env.vars) options.env[k] = v;
    args.insert(args.begin(), {"wechat", "draft", "create"});
    ProcessResult r = testing::runQuillo(args, options);
    runs.push_back(r);
    return r;
  }

  static json envelope(const ProcessResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "stdout is not one JSON document: " << r.out;
    return j;
  }

  // A failed run: exit code 1, nothing on stderr, the error member.
  static json failure(const ProcessResult& r, const std::string& code) {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    json j = envelope(r);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"]["code"], code) << r.out;
    return j["error"];
  }

  static json success(const ProcessResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    json j = envelope(r);
    EXPECT_EQ(j["ok"], true) << r.out;
    return j["data"];
  }

  // The one article of the single draft request.
  json sentArticle() const {
    auto drafts = server.requests(FakeWeChatServer::kDraftPath);
    EXPECT_EQ(drafts.size(), 1u);
    if (drafts.empty()) return json();
    json body = json::parse(drafts[0].body, nullptr, false);
    EXPECT_EQ(body["articles"].size(), 1u) << drafts[0].body;
    return body["articles"][0];
  }

  void TearDown() override {
    for (const ProcessResult& r : runs) expectNoSecrets(r);
  }

  static void expectNoSecrets(const ProcessResult& r) {
    for (const char* secret : {kSecret, kConfiguredToken, FakeWeChatServer::kToken}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
  }

  static constexpr const char* kBaseEnv = "QUILLO_WECHAT_API_BASE";
  FakeWeChatServer server;
  std::string base = server.baseUrl();
  TempDir home;
  TempDir work;
  std::vector<ProcessResult> runs;
};

TEST_F(DraftCreateTest, FlagAndCredentialChecksComeFirstInOrder) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string code, message;
  } cases[] = {
      {{"--title", " \t "}, noCredentials(), "INVALID_INPUT", "--title is required"},
      {{"--title", "T"},
       noCredentials(),
       "INVALID_INPUT",
       "exactly one of --markdown-file or --html-file is required"},
      {{"--title", "T", "--markdown-file", "a.md", "--html-file", "b.html"},
       appCredentials(),
       "INVALID_INPUT",
       "exactly one of --markdown-file or --html-file is required"},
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
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DraftCreateTest, MissingCredentialsDetails) {
  json err = failure(run({"--title", "T", "--markdown-file", "missing.md"}, noCredentials()),
                     "WECHAT_AUTH_ERROR");
  EXPECT_EQ(err["details"], json::parse(R"({
      "config_path": ")" + home.path() + R"(/.quillo/config.yaml",
      "env": ["WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN"],
      "hint": "运行 quillo config set wechat.app_id <id> 与 wechat.app_secret <secret>，或设置对应环境变量。"
  })"));

  // Credentials from a configuration file count like the environment.
  work.write("my.yaml",
             std::string("wechat:\n  app_id: ") + kAppId + "\n  app_secret: " + kSecret + "\n");
  ProcessResult r =
      run({"--config", "my.yaml", "--title", "T", "--html-file", "article.html"}, noCredentials());
  EXPECT_EQ(success(r)["media_id"], "DRAFT_1");
}

TEST_F(DraftCreateTest, MarkdownArticleUploadsLocalImagesWithOneTokenRequest) {
  ProcessResult r =
      run({"--title", "  Spaced title ", "--markdown-file", "posts/article.md"}, appCredentials());
  json data = success(r);
  EXPECT_EQ(data["media_id"], "DRAFT_1");
  EXPECT_EQ(data["title"], "  Spaced title ");
  EXPECT_EQ(data["thumb_media_id"], "");
  EXPECT_EQ(data["created"], true);
  EXPECT_EQ(data["uploaded_images"], json::parse(R"([
      {"source": "img/local.png", "wechat_url": "https://mmbiz.example.com/img/1.png",
       "skipped": false},
      {"source": "https://cdn.example.com/r.png", "skipped": true, "reason": "remote image"},
      {"source": "img/missing.png", "skipped": true, "reason": "file not found"}
  ])"));
  // Keys in byte order, the image record in its declared order.
  EXPECT_NE(r.out.find(R"({"source":"img/local.png","wechat_url":)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("data":{"created":true,"digest":)"), std::string::npos) << r.out;

  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  auto uploads = server.requests(FakeWeChatServer::kUploadImgPath);
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].parts.size(), 1u);
  EXPECT_EQ(uploads[0].parts[0].filename, "local.png");
  EXPECT_EQ(uploads[0].parts[0].content, std::string("\x89PNG local", 10));
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 0u);

  json article = sentArticle();
  EXPECT_EQ(article["title"], "  Spaced title ");
  EXPECT_EQ(article["author"], "quillo");  // the configured default author
  EXPECT_EQ(article["digest"], data["digest"]);
  EXPECT_NE(data["digest"].get<std::string>().find("First paragraph"), std::string::npos);
  EXPECT_FALSE(article.contains("thumb_media_id"));
  std::string content = article["content"];
  EXPECT_NE(content.find("https://mmbiz.example.com/img/1.png"), std::string::npos) << content;
  EXPECT_EQ(content.find("img/local.png"), std::string::npos) << content;
  EXPECT_NE(content.find("img/missing.png"), std::string::npos) << content;
  EXPECT_EQ(content.find("Heading title"), std::string::npos) << "the heading is not the body";
}

TEST_F(DraftCreateTest, ConfiguredAccessTokenIsUsedWithoutTokenRequest) {
  Env env = appCredentials();
  env.vars["WECHAT_ACCESS_TOKEN"] = kConfiguredToken;
  success(run({"--title", "T", "--markdown-file", "posts/article.md"}, env));
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 0u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);  // one image, one draft
  for (const auto& req : requests) {
    EXPECT_EQ(req.query.find("access_token")->second, kConfiguredToken) << req.path;
  }
}

TEST_F(DraftCreateTest, CoverUploadVersusCoverMediaID) {
  json uploaded = success(run(
      {"--title", "T", "--html-file", "article.html", "--cover", "cover.png"}, appCredentials()));
  EXPECT_EQ(uploaded["thumb_media_id"], "COVER_1");
  auto material = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(material.size(), 1u);
  EXPECT_EQ(material[0].query.find("type")->second, "image");
  EXPECT_EQ(material[0].parts.at(0).content, "cover bytes");
  EXPECT_EQ(sentArticle()["thumb_media_id"], "COVER_1");

  FakeWeChatServer second;
  base = second.baseUrl();
  json given = success(run({"--title", "T", "--html-file", "article.html", "--cover", "cover.png",
                            "--cover-media-id", "EXISTING_ID"},
                           appCredentials()));
  EXPECT_EQ(given["thumb_media_id"], "EXISTING_ID");
  EXPECT_EQ(second.count(FakeWeChatServer::kMaterialPath), 0u);

  json missing = failure(
      run({"--title", "T", "--html-file", "article.html", "--cover", "nope.png"}, appCredentials()),
      "FILE_NOT_FOUND");
  EXPECT_EQ(missing["message"], "file error: nope.png: no such file or directory");
}

TEST_F(DraftCreateTest, HtmlArticleIsSentAsItIs) {
  Env env = appCredentials();
  env.vars["WECHAT_AUTHOR"] = "Configured Author";
  json data = success(run({"--title", "T", "--html-file", "article.html", "--theme",
                           "no-such-theme", "--author", " \t"},
                          env));
  EXPECT_EQ(data["uploaded_images"], json::array());
  EXPECT_EQ(data["digest"], "");
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);
  json article = sentArticle();
  EXPECT_EQ(article["content"], R"(<p>ready &amp; made</p><img src="img/local.png">)");
  EXPECT_FALSE(article.contains("digest"));
  EXPECT_EQ(article["author"], "Configured Author");

  FakeWeChatServer second;
  base = second.baseUrl();
  success(
      run({"--title", "T", "--html-file", "article.html", "--author", " Ann ", "--digest", "mine"},
          env));
  auto drafts = second.requests(FakeWeChatServer::kDraftPath);
  ASSERT_EQ(drafts.size(), 1u);
  json sent = json::parse(drafts[0].body)["articles"][0];
  EXPECT_EQ(sent["author"], " Ann ");
  EXPECT_EQ(sent["digest"], "mine");
}

TEST_F(DraftCreateTest, NoUploadImagesLeavesTheBodyAlone) {
  json data =
      success(run({"--title", "T", "--markdown-file", "posts/article.md", "--no-upload-images"},
                  appCredentials()));
  EXPECT_EQ(data["uploaded_images"], json::array());
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);
  std::string content = sentArticle()["content"];
  EXPECT_NE(content.find("img/local.png"), std::string::npos);
}

TEST_F(DraftCreateTest, WeChatFailuresMapToCodes) {
  const std::string ipHint =
      "调用方 IP 不在公众号 IP 白名单中，请在公众号后台「开发-基本配置」添加服务器 IP。";
  struct Case {
    std::string path;
    FakeReply reply;
    std::string code, message;
    json details;  // null: no details member
  } cases[] = {
      {FakeWeChatServer::kDraftPath,
       FakeWeChatServer::json(R"({"errcode":45003,"errmsg":"title size out of limit"})"),
       "WECHAT_API_ERROR",
       "wechat api error during create draft: errcode=45003 errmsg=title size out of limit; "
       "hint: 草稿标题超出限制，请将标题缩短到 64 字节以内。",
       json{{"errcode", 45003},
            {"errmsg", "title size out of limit"},
            {"hint", "草稿标题超出限制，请将标题缩短到 64 字节以内。"}}},
      {FakeWeChatServer::kDraftPath,
       FakeWeChatServer::json(R"({"errcode":40007,"errmsg":"invalid media_id"})"),
       "WECHAT_API_ERROR",
       "wechat api error during create draft: errcode=40007 errmsg=invalid media_id", json()},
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
    FakeWeChatServer local;
    local.reply(c.path, c.reply);
    base = local.baseUrl();
    json err = failure(
        run({"--title", "T", "--markdown-file", "posts/article.md"}, appCredentials()), c.code);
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
  base = "http://127.0.0.1:" + std::to_string(unusedPort());
  json down = failure(run({"--title", "T", "--html-file", "article.html"}, appCredentials()),
                      "NETWORK_ERROR");
  EXPECT_TRUE(
      down["message"].get<std::string>().starts_with("network error during get access_token: "))
      << down;

  base = "http://wechat-relay.example.com";
  json refused =
      failure(run({"--title", "T", "--html-file", "article.html"}, tokenOnly()), "NETWORK_ERROR");
  EXPECT_NE(refused["message"].get<std::string>().find("QUILLO_WECHAT_API_BASE"),
            std::string::npos);

  base = server.baseUrl();
  json theme =
      failure(run({"--title", "T", "--markdown-file", "posts/article.md", "-t", "no-such-theme"},
                  appCredentials()),
              "INTERNAL_ERROR");
  EXPECT_NE(theme["message"].get<std::string>().find("no-such-theme"), std::string::npos);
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
    FakeWeChatServer local;
    s.setUp(local);
    base = s.base.empty() ? local.baseUrl() : s.base;
    for (bool verbose : {false, true}) {
      std::vector<std::string> args = markdown;
      if (verbose) args.push_back("--verbose");
      ProcessResult r = run(args, s.env);
      EXPECT_FALSE(r.out.empty()) << s.name;
      expectNoSecrets(r);
    }
  }
}

}  // namespace
}  // namespace quillo
