#include "wechat/client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/fake_wechat_server.h"
#include "support/free_port.h"
#include "support/run_process.h"
#include "wechat/errors.h"
#include "wechat/wire.h"

namespace quillo::wechat {
namespace {

using quillo::testing::FakeReply;
using quillo::testing::FakeWeChatServer;
using quillo::testing::RecordedRequest;
using quillo::testing::TempDir;
using quillo::testing::unusedPort;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSecret = "APP-SECRET-51d0c2";

Credentials appCredentials() { return Credentials{"wx-app-id", kSecret, ""}; }

DraftArticle article(std::string title, std::string content = "") {
  DraftArticle a;
  a.Title = std::move(title);
  a.Content = std::move(content);
  return a;
}


std::unique_ptr<WeChatClient> cachingClient(const std::string& base, const std::string& cacheDir,
                                            Credentials creds = appCredentials()) {
  ClientOptions options;
  options.apiBase = base;
  options.cacheDir = cacheDir;
  return newClientWithOptions(creds, options);
}

class ClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<WeChatClient> client(Credentials creds = appCredentials(),
                                       std::chrono::milliseconds timeout = 30s) {
    ClientOptions options;
    options.apiBase = base;
    options.timeout = timeout;
    options.now = [this] { return now; };
    return newClientWithOptions(creds, options);
  }

  // Every error a test saw, checked for secrets when the test ends.
  template <class T>
  const base::Error& failed(const std::expected<T, base::Error>& result) {
    EXPECT_FALSE(result);
    seen.push_back(result ? base::newError("(unexpected success)") : result.error());
    return seen.back();
  }

  void TearDown() override {
    for (const base::Error& e : seen) {
      EXPECT_EQ(e.text().find(kSecret), std::string::npos) << e.text();
      EXPECT_EQ(e.text().find(FakeWeChatServer::kToken), std::string::npos) << e.text();
      EXPECT_EQ(e.text().find("CONFIGURED-TOKEN"), std::string::npos) << e.text();
    }
  }

  FakeWeChatServer server;
  std::string base = server.baseUrl();
  TempDir dir;
  std::string image = dir.write("img/photo 1.png", std::string("\x89PNG\0\r\n body", 12));
  Clock::time_point now = Clock::time_point{} + 1000h;
  std::vector<base::Error> seen;
};

TEST_F(ClientTest, ConfiguredTokenIsUsedForEveryCallAndNoneIsRequested) {
  auto c = client(Credentials{"wx-app-id", kSecret, "CONFIGURED-TOKEN"});
  ASSERT_TRUE(c->UploadContentImage(image));
  ASSERT_TRUE(c->UploadMaterial(image));
  ASSERT_TRUE(c->AddDraft({article("T", "c")}).mediaId);
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 0u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.query.find("access_token")->second, "CONFIGURED-TOKEN") << r.path;
  }
}

TEST_F(ClientTest, MissingAppIdOrSecretFailsBeforeSending) {
  for (Credentials creds : {Credentials{"wx-app-id", "", ""}, Credentials{"", kSecret, ""}}) {
    auto c = client(creds);
    const base::Error& err = failed(c->UploadContentImage(image));
    ASSERT_NE(err.find<AuthError>(), nullptr);
    EXPECT_EQ(err.text(), "wechat auth error: missing app_id or app_secret");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientTest, TokenComesFromTheStableEndpointWithCredentialsInTheBody) {
  auto token = client(Credentials{"wx-app-id", "se&cr+et#1", ""})->AccessToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, FakeWeChatServer::kToken);
  auto requests = server.requests(FakeWeChatServer::kTokenPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/cgi-bin/stable_token");
  EXPECT_EQ(requests[0].body,
            R"({"grant_type":"client_credential","appid":"wx-app-id","secret":"se&cr+et#1",)"
            R"("force_refresh":false})"
            "\n");
  EXPECT_EQ(server.count(FakeWeChatServer::kLegacyTokenPath), 0u);
}

TEST_F(ClientTest, TokenIsReusedUntilFiveMinutesBeforeItsLifetimeEnds) {
  struct Case {
    std::string answer;
    std::chrono::seconds reusedUntil;  // 0: never reused
  } cases[] = {
      {R"({"access_token":"A","expires_in":7200})", 6900s},
      {R"({"access_token":"A","expires_in":0})", 6900s},
      {R"({"access_token":"A"})", 6900s},
      {R"({"access_token":"A","expires_in":-5})", 6900s},
      {R"({"access_token":"A","expires_in":600})", 300s},
      {R"({"access_token":"A","expires_in":200})", 0s},
      {R"({"access_token":"A","expires_in":300})", 0s},
  };
  for (const Case& c : cases) {
    FakeWeChatServer local;
    local.reply(FakeWeChatServer::kTokenPath, FakeWeChatServer::json(c.answer));
    base = local.baseUrl();
    now = Clock::time_point{} + 1000h;
    const Clock::time_point start = now;
    auto cl = client();
    ASSERT_TRUE(cl->AccessToken()) << c.answer;
    if (c.reusedUntil > 0s) {
      now = start + c.reusedUntil - 1s;
      ASSERT_TRUE(cl->AccessToken());
      EXPECT_EQ(local.count(FakeWeChatServer::kTokenPath), 1u) << c.answer;
      now = start + c.reusedUntil;
    }
    ASSERT_TRUE(cl->AccessToken());
    EXPECT_EQ(local.count(FakeWeChatServer::kTokenPath), 2u) << c.answer;
  }
}

TEST_F(ClientTest, TwoUploadsShareOneTokenRequest) {
  auto c = client();
  ASSERT_TRUE(c->UploadContentImage(image));
  ASSERT_TRUE(c->UploadContentImage(image));
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 2u);
}

TEST_F(ClientTest, ConcurrentCallersWaitForOneTokenFetch) {
  server.on(FakeWeChatServer::kTokenPath, [](const auto&) {
    std::this_thread::sleep_for(100ms);
    return FakeWeChatServer::json(R"({"access_token":"SHARED","expires_in":7200})");
  });
  auto c = client();
  std::vector<std::thread> threads;
  std::vector<std::string> tokens(4);
  for (size_t i = 0; i < tokens.size(); ++i) {
    threads.emplace_back([&, i] { tokens[i] = c->AccessToken().value_or("failed"); });
  }
  for (auto& t : threads) t.join();
  for (const auto& t : tokens) EXPECT_EQ(t, "SHARED");
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
}

TEST_F(ClientTest, TokenAnswers) {
  // A token wins over an error code in the same answer.
  server.reply(FakeWeChatServer::kTokenPath,
               FakeWeChatServer::json(R"({"access_token":"OK","errcode":40001,"errmsg":"x"})"));
  EXPECT_EQ(client()->AccessToken().value_or(""), "OK");

  server.reply(FakeWeChatServer::kTokenPath,
               FakeWeChatServer::json(R"({"errcode":40164,"errmsg":"invalid ip 1.2.3.4"})"));
  auto c = client();
  const base::Error& refused = failed(c->UploadContentImage(image));
  const APIError* api = refused.find<APIError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Op(), "get access_token");
  EXPECT_EQ(api->ErrCode(), 40164);
  EXPECT_TRUE(refused.text().ends_with("; hint: " + draftErrorHint(40164))) << refused.text();
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);

  // A failed fetch leaves the cache empty: the next call asks again.
  server.reply(FakeWeChatServer::kTokenPath,
               FakeReply{502, "<html>bad gateway</html>", "text/html"});
  const base::Error& undecodable = failed(c->AccessToken());
  ASSERT_NE(undecodable.find<APIError>(), nullptr);
  EXPECT_EQ(undecodable.find<APIError>()->Op(), "decode token response");
  EXPECT_TRUE(undecodable.find<APIError>()->Err());
  server.reply(FakeWeChatServer::kTokenPath, FakeWeChatServer::json(R"({"access_token":"NEW"})"));
  EXPECT_EQ(c->AccessToken().value_or(""), "NEW");
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 4u);
}

TEST_F(ClientTest, ContentImageUploadSendsOneMediaPart) {
  auto url = client()->UploadContentImage(image);
  ASSERT_TRUE(url) << url.error().text();
  EXPECT_EQ(*url, "https://mmbiz.qpic.cn/mmbiz_png/img1/0");
  auto uploads = server.requests(FakeWeChatServer::kUploadImgPath);
  ASSERT_EQ(uploads.size(), 1u);
  const auto& r = uploads[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target,
            std::string("/cgi-bin/media/uploadimg?access_token=") + FakeWeChatServer::kToken);
  EXPECT_TRUE(r.contentType.starts_with("multipart/form-data; boundary=")) << r.contentType;
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_EQ(r.parts[0].name, "media");
  EXPECT_EQ(r.parts[0].filename, "photo 1.png");
  EXPECT_EQ(r.parts[0].contentType, "application/octet-stream");
  EXPECT_EQ(r.parts[0].content, std::string("\x89PNG\0\r\n body", 12));
}

TEST_F(ClientTest, ContentImageAnswersDecideRegardlessOfStatus) {
  auto c = client();
  server.reply(FakeWeChatServer::kUploadImgPath,
               FakeWeChatServer::json(R"({"url":"https://mmbiz.qpic.cn/ok/0"})", 500));
  EXPECT_EQ(c->UploadContentImage(image).value_or(""), "https://mmbiz.qpic.cn/ok/0");

  struct Case {
    FakeReply reply;
    std::string op;
    int64_t code;
  } cases[] = {
      {FakeReply{502, "<html>Bad Gateway</html>", "text/html"}, "decode uploadimg response", 0},
      {FakeWeChatServer::json(R"({"errcode":40005,"errmsg":"invalid file type"})"),
       "upload content image", 40005},
      {FakeWeChatServer::json(R"({"url":"","errcode":0})"), "upload content image", 0},
  };
  for (const Case& tc : cases) {
    server.reply(FakeWeChatServer::kUploadImgPath, tc.reply);
    const base::Error& err = failed(c->UploadContentImage(image));
    const APIError* api = err.find<APIError>();
    ASSERT_NE(api, nullptr) << err.text();
    EXPECT_EQ(api->Op(), tc.op);
    EXPECT_EQ(api->ErrCode(), tc.code);
  }
}

// An upload answer's URL goes into the article body: only WeChat's own
// image hosts are taken, and the error says which answer held what.
TEST_F(ClientTest, UploadAnswersWithForeignOrScriptURLsAreRefused) {
  auto c = client();
  struct Case {
    const char* path;
    std::string answer;
    std::string want;  // the URL returned, or a part of the error
    bool ok;
  } cases[] = {
      {FakeWeChatServer::kUploadImgPath, R"({"url":"http://mmbiz.qpic.cn/mmbiz_png/a/0"})",
       "https://mmbiz.qpic.cn/mmbiz_png/a/0", true},
      {FakeWeChatServer::kUploadImgPath, R"j({"url":"javascript:alert(1)"})j",
       "wechat api error during upload content image: uploadimg answer: image url "
       "\"javascript:alert(1)\" is not an http(s) URL",
       false},
      {FakeWeChatServer::kUploadImgPath, R"({"url":"https://tracker.example/p.png"})",
       "uploadimg answer: image url \"https://tracker.example/p.png\" is not on WeChat's "
       "image hosts",
       false},
      {FakeWeChatServer::kMaterialPath, R"({"media_id":"M","url":"http://mmbiz.qpic.cn/m/0"})",
       "https://mmbiz.qpic.cn/m/0", true},
      {FakeWeChatServer::kMaterialPath, R"j({"media_id":"M","url":"javascript:alert(1)"})j",
       "wechat api error during upload material: add_material answer: image url "
       "\"javascript:alert(1)\"",
       false},
      {FakeWeChatServer::kMaterialPath, R"({"media_id":"M","url":"https://evil.example/m"})",
       "add_material answer: image url \"https://evil.example/m\" is not on WeChat's", false},
  };
  for (const Case& tc : cases) {
    server.reply(tc.path, FakeWeChatServer::json(tc.answer));
    std::expected<std::string, base::Error> url;
    if (tc.path == std::string(FakeWeChatServer::kUploadImgPath)) {
      url = c->UploadContentImage(image);
    } else if (auto material = c->UploadMaterial(image)) {
      url = material->URL;
    } else {
      url = std::unexpected(material.error());
    }
    if (tc.ok) {
      ASSERT_TRUE(url) << url.error().text();
      EXPECT_EQ(*url, tc.want);
      continue;
    }
    const base::Error& err = failed(url);
    ASSERT_NE(err.find<APIError>(), nullptr) << err.text();
    EXPECT_NE(err.text().find(tc.want), std::string::npos) << err.text();
  }
}

// A cache entry is checked like an answer: a file written by another program
// cannot put its URL into a body, and the error names the file to delete.
TEST_F(ClientTest, CachedUploadsWithForeignOrScriptURLsAreRefused) {
  TempDir cache;
  ASSERT_TRUE(cachingClient(base, cache.path())->UploadContentImageData("a.png", "bytes"));
  ASSERT_TRUE(cachingClient(base, cache.path())->UploadMaterialData("a.png", "bytes"));
  std::vector<std::string> entries;
  for (const auto& e :
       std::filesystem::directory_iterator(cache.path() + "/wechat-media-wx-app-id")) {
    if (e.path().extension() == ".json") entries.push_back(e.path().string());
  }
  ASSERT_EQ(entries.size(), 2u);
  struct Case {
    std::string url;
    std::string want;  // the URL returned, or a part of the error
    bool ok;
  } cases[] = {
      {"javascript:alert(1)", "image url \"javascript:alert(1)\" is not an http(s) URL", false},
      {"https://evil.example/x.png", "is not on WeChat's image hosts", false},
      // What an older version stored, as WeChat answered it.
      {"http://mmbiz.qpic.cn/old/0", "https://mmbiz.qpic.cn/old/0", true},
  };
  for (const Case& tc : cases) {
    for (const std::string& entry : entries) {
      std::ofstream(entry) << R"({"url":")" << tc.url << R"(","media_id":"COVER_2"})";
    }
    auto c = cachingClient(base, cache.path());
    auto content = c->UploadContentImageData("a.png", "bytes");
    auto material = c->UploadMaterialData("a.png", "bytes");
    if (tc.ok) {
      ASSERT_TRUE(content && material) << tc.url;
      EXPECT_EQ(*content, tc.want);
      EXPECT_EQ(material->URL, tc.want);
      continue;
    }
    for (const auto* err :
         {content ? nullptr : &content.error(), material ? nullptr : &material.error()}) {
      ASSERT_NE(err, nullptr) << tc.url;
      EXPECT_NE(err->text().find("media cache entry " + cache.path() + "/wechat-media-wx-app-id/"),
                std::string::npos)
          << err->text();
      EXPECT_NE(err->text().find("delete it"), std::string::npos) << err->text();
      EXPECT_NE(err->text().find(tc.want), std::string::npos) << err->text();
    }
  }
  // Only the first two uploads were ever sent.
  EXPECT_EQ(server.uploadCount(), 2u);
}

TEST_F(ClientTest, MissingFileFailsAfterTheTokenAndBeforeAnyUpload) {
  std::string missing = dir.path() + "/nope.png";
  auto c = client();
  const base::Error& err = failed(c->UploadContentImage(missing));
  const FileError* file = err.find<FileError>();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Path(), missing);
  EXPECT_EQ(err.text(), "file error: " + missing + ": no such file or directory");
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);

  // Only regular files are read: a directory, a device or a pipe would
  // otherwise fail late, exhaust memory or wait forever.
  std::string fifo = dir.path() + "/pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.path(), std::string("/dev/zero"), fifo}) {
    const base::Error& notFile = failed(c->UploadMaterial(path));
    ASSERT_NE(notFile.find<FileError>(), nullptr) << notFile.text();
    EXPECT_EQ(notFile.text(), "file error: " + path + ": not a regular file");
  }
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 0u);
}

TEST_F(ClientTest, MaterialUpload) {
  auto c = client();
  auto material = c->UploadMaterial(image);
  ASSERT_TRUE(material) << material.error().text();
  EXPECT_EQ(material->MediaID, "COVER_1");
  EXPECT_EQ(material->URL, "https://mmbiz.qpic.cn/mmbiz_png/cover1/0?wx_fmt=png");
  auto r = server.requests(FakeWeChatServer::kMaterialPath);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].target, std::string("/cgi-bin/material/add_material?access_token=") +
                             FakeWeChatServer::kToken + "&type=image");
  ASSERT_EQ(r[0].parts.size(), 1u);
  EXPECT_EQ(r[0].parts[0].name, "media");

  server.reply(FakeWeChatServer::kMaterialPath, FakeWeChatServer::json(R"({"media_id":"M"})"));
  auto noUrl = c->UploadMaterial(image);
  ASSERT_TRUE(noUrl);
  EXPECT_EQ(noUrl->URL, "");

  server.reply(FakeWeChatServer::kMaterialPath,
               FakeWeChatServer::json(R"({"url":"u","errcode":40007,"errmsg":"invalid media"})"));
  const base::Error& err = failed(c->UploadMaterial(image));
  EXPECT_EQ(err.text(),
            "wechat api error during upload material: errcode=40007 errmsg=invalid media; hint: " +
                draftErrorHint(40007));

  server.reply(FakeWeChatServer::kMaterialPath, FakeReply{200, "{", "application/json"});
  EXPECT_EQ(failed(c->UploadMaterial(image)).find<APIError>()->Op(),
            "decode add_material response");
}

TEST_F(ClientTest, DraftRequestAndAnswers) {
  auto c = client();
  DraftArticle draft = article("T", "<p>a & b</p>");
  auto ok = c->AddDraft({draft});
  ASSERT_TRUE(ok.mediaId) << ok.mediaId.error().text();
  EXPECT_EQ(*ok.mediaId, "DRAFT_1");
  EXPECT_EQ(ok.raw, R"({"media_id":"DRAFT_1"})");
  auto sent = server.requests(FakeWeChatServer::kDraftPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].contentType, "application/json; charset=utf-8");
  EXPECT_EQ(sent[0].target,
            std::string("/cgi-bin/draft/add?access_token=") + FakeWeChatServer::kToken);
  EXPECT_EQ(
      sent[0].body,
      "{\"articles\":[{\"title\":\"T\",\"content\":\"<p>a & b</p>\",\"show_cover_pic\":0}]}\n");

  struct Case {
    std::string answer;
    std::string text;
  } cases[] = {
      {R"({"errcode":0})",
       "wechat api error during create draft: errcode=0 errmsg=missing media_id in response"},
      {R"({"errcode":45003,"errmsg":"title size out of limit","media_id":"X"})",
       "wechat api error during create draft: errcode=45003 errmsg=title size out of limit; "
       "hint: " +
           draftErrorHint(45003)},
      {R"({"errcode":"0"})", ""},
  };
  for (const Case& tc : cases) {
    server.reply(FakeWeChatServer::kDraftPath, FakeWeChatServer::json(tc.answer));
    auto r = c->AddDraft({draft});
    const base::Error& err = failed(r.mediaId);
    if (tc.text.empty()) {
      ASSERT_NE(err.find<APIError>(), nullptr);
      EXPECT_EQ(err.find<APIError>()->Op(), "decode draft response");
    } else {
      EXPECT_EQ(err.text(), tc.text);
    }
    EXPECT_EQ(r.raw, tc.answer) << "the raw answer comes back with the failure";
  }
}

TEST_F(ClientTest, AnswersThatBreakOff) {
  auto c = client();
  server.reply(FakeWeChatServer::kDraftPath, FakeWeChatServer::truncated(R"({"media_id":"D)"));
  auto draft = c->AddDraft({article("T")});
  const base::Error& draftErr = failed(draft.mediaId);
  ASSERT_NE(draftErr.find<APIError>(), nullptr);
  EXPECT_EQ(draftErr.find<APIError>()->Op(), "decode draft response");
  EXPECT_EQ(draft.raw, R"({"media_id":"D)");

  // A broken-off upload answer is reported as it is, not as a network failure.
  server.reply(FakeWeChatServer::kUploadImgPath, FakeWeChatServer::truncated(R"({"url":"u)"));
  const base::Error& uploadErr = failed(c->UploadContentImage(image));
  EXPECT_TRUE(uploadErr.text().starts_with("read upload response: ")) << uploadErr.text();
  EXPECT_EQ(uploadErr.find<NetworkError>(), nullptr);
  EXPECT_EQ(uploadErr.find<APIError>(), nullptr);
}

TEST_F(ClientTest, ExchangesWithoutAnAnswerAreNetworkErrors) {
  // The time limit, shortened for the test.
  server.reply(FakeWeChatServer::kUploadImgPath, FakeWeChatServer::hang());
  server.reply(FakeWeChatServer::kDraftPath, FakeWeChatServer::hang());
  auto c = client(appCredentials(), 300ms);
  const base::Error& upload = failed(c->UploadContentImage(image));
  ASSERT_NE(upload.find<NetworkError>(), nullptr);
  EXPECT_TRUE(upload.text().starts_with("network error during upload: ")) << upload.text();
  EXPECT_NE(upload.text().find("timed out"), std::string::npos) << upload.text();
  EXPECT_EQ(failed(c->AddDraft({}).mediaId).find<NetworkError>()->Op(), "create draft");

  base = "http://127.0.0.1:" + std::to_string(unusedPort());
  const base::Error& refused = failed(client()->AccessToken());
  ASSERT_NE(refused.find<NetworkError>(), nullptr);
  EXPECT_EQ(refused.find<NetworkError>()->Op(), "get access_token");
  EXPECT_TRUE(refused.cause());
}

TEST_F(ClientTest, RefusedBaseFailsEveryRequestBeforeSending) {
  base = "http://relay.example.com";
  const base::Error& token = failed(client()->AccessToken());
  ASSERT_NE(token.find<NetworkError>(), nullptr);
  EXPECT_EQ(token.find<NetworkError>()->Op(), "build token request");
  EXPECT_NE(token.text().find("QUILLO_WECHAT_API_BASE"), std::string::npos);

  auto configured = client(Credentials{"", "", "CONFIGURED-TOKEN"});
  EXPECT_EQ(failed(configured->UploadContentImage(image)).find<NetworkError>()->Op(),
            "build upload request");
  EXPECT_EQ(failed(configured->AddDraft({}).mediaId).find<NetworkError>()->Op(),
            "build draft request");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientTest, MessagesThatEchoTheRequestAreRedacted) {
  server.reply(FakeWeChatServer::kTokenPath,
               FakeWeChatServer::json(std::string(R"({"errcode":40125,"errmsg":"bad secret )") +
                                      kSecret + R"("})"));
  const base::Error& token = failed(client()->AccessToken());
  EXPECT_EQ(token.text(),
            "wechat api error during get access_token: errcode=40125 errmsg=bad secret [redacted]; "
            "hint: " +
                draftErrorHint(40125));

  server.reply(FakeWeChatServer::kTokenPath,
               FakeWeChatServer::json(std::string(R"({"access_token":")") +
                                      FakeWeChatServer::kToken + R"("})"));
  server.reply(FakeWeChatServer::kDraftPath,
               FakeWeChatServer::json(std::string(R"({"errcode":40001,"errmsg":"token )") +
                                      FakeWeChatServer::kToken + R"( expired"})"));
  const base::Error& draft = failed(client()->AddDraft({article("T")}).mediaId);
  EXPECT_EQ(draft.find<APIError>()->ErrMsg(), "token [redacted] expired");
}

TEST_F(ClientTest, TokensAreEscapedInEveryQuery) {
  const std::string token = "CONFIGURED TOKEN&type=x+y#z%";
  auto c = client(Credentials{"", "", token});
  ASSERT_TRUE(c->AddDraft({article("T")}).mediaId);
  ASSERT_TRUE(c->UploadMaterial(image));
  for (const auto& req : server.requests()) {
    EXPECT_EQ(req.query.count("access_token"), 1u) << req.target;
    EXPECT_EQ(req.query.find("access_token")->second, token) << req.target;
  }
  EXPECT_EQ(server.requests(FakeWeChatServer::kMaterialPath).at(0).query.find("type")->second,
            "image");
}

TEST_F(ClientTest, ClientsSharingACacheDirectoryShareTheTokenAndTheUploads) {
  TempDir cache;
  ASSERT_TRUE(cachingClient(base, cache.path())->AccessToken());
  auto second = cachingClient(base, cache.path());
  ASSERT_TRUE(second->AccessToken());
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);

  struct stat st;
  std::string file = cache.path() + "/wechat-token-wx-app-id.json";
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same bytes under another name are not sent again; other bytes are.
  auto first = cachingClient(base, cache.path())->UploadContentImageData("a.png", "same bytes");
  auto again = second->UploadContentImageData("b.png", "same bytes");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(*first, *again);
  ASSERT_TRUE(second->UploadContentImageData("c.png", "other bytes"));
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 2u);
  // A content image is no material: the cover needs its own upload, once.
  ASSERT_TRUE(second->UploadMaterialData("a.png", "same bytes"));
  ASSERT_TRUE(second->UploadMaterialData("a.png", "same bytes"));
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 1u);

  // Another app ID has its own token and its own uploads.
  auto other = cachingClient(base, cache.path(), Credentials{"wx-other", kSecret, ""});
  ASSERT_TRUE(other->UploadContentImageData("a.png", "same bytes"));
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 2u);
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 3u);
  // An app ID is never a path.
  EXPECT_TRUE(
      cachingClient(base, cache.path(), Credentials{"../../x", kSecret, ""})->AccessToken());
  EXPECT_FALSE(std::filesystem::exists(cache.path() + "/../../x.json"));
}

TEST_F(ClientTest, AnExpiredTokenIsDroppedFetchedAgainAndTheCallRetriedOnce) {
  for (int64_t code : {40001, 42001}) {
    FakeWeChatServer local;
    TempDir cache;
    int tokens = 0;
    local.on(FakeWeChatServer::kTokenPath, [&](const RecordedRequest& r) {
      ++tokens;
      // The stable endpoint answers the same token until a forced refresh.
      bool forced = r.body.find(R"("force_refresh":true)") != std::string::npos;
      return FakeWeChatServer::json(forced ? R"({"access_token":"NEW","expires_in":7200})"
                                           : R"({"access_token":"OLD","expires_in":7200})");
    });
    local.on(FakeWeChatServer::kDraftPath, [&](const RecordedRequest& r) {
      if (r.query.find("access_token")->second == "OLD") {
        return FakeWeChatServer::json(R"({"errcode":)" + std::to_string(code) +
                                      R"(,"errmsg":"expired"})");
      }
      return FakeWeChatServer::json(R"({"media_id":"D"})");
    });
    auto c = cachingClient(local.baseUrl(), cache.path());
    auto added = c->AddDraft({article("T")});
    ASSERT_TRUE(added.mediaId) << added.mediaId.error().text();
    EXPECT_EQ(local.count(FakeWeChatServer::kDraftPath), 2u) << code;
    // The first token, the plain fetch that gave OLD again, the forced one.
    EXPECT_EQ(tokens, 3) << code;
    EXPECT_NE(testing::readAll(cache.path() + "/wechat-token-wx-app-id.json").find("NEW"),
              std::string::npos);

    // A configured token is the user's: its expiry is reported, not retried.
    auto configured = cachingClient(local.baseUrl(), cache.path(), Credentials{"", "", "OLD"});
    const base::Error& err = failed(configured->AddDraft({article("T")}).mediaId);
    EXPECT_EQ(err.find<APIError>()->ErrCode(), code);
    EXPECT_FALSE(err.find<APIError>()->Hint().empty());
    EXPECT_EQ(local.count(FakeWeChatServer::kDraftPath), 3u);
  }
}

TEST_F(ClientTest, PostJSONSendsAnyCallWithTheToken) {
  server.reply("/cgi-bin/draft/get", FakeWeChatServer::json(R"({"news_item":[]})"));
  auto c = client();
  auto answer = c->PostJSON("get draft", "/cgi-bin/draft/get", R"({"media_id":"M"})");
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, R"({"news_item":[]})");
  auto sent = server.requests("/cgi-bin/draft/get");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"media_id":"M"})");
  EXPECT_EQ(sent[0].query.find("access_token")->second, FakeWeChatServer::kToken);

  server.reply("/cgi-bin/draft/get", FakeWeChatServer::json(R"({"errcode":40007,"errmsg":"x"})"));
  const base::Error& err = failed(c->PostJSON("get draft", "/cgi-bin/draft/get", "{}"));
  EXPECT_EQ(err.find<APIError>()->Op(), "get draft");
  EXPECT_EQ(err.find<APIError>()->ErrCode(), 40007);
}

}  // namespace
}  // namespace quillo::wechat
