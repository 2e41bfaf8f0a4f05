// The account's abilities, a preview on a reviewer's phone, and drafts read
// back after writing: the built program against the fake WeChat server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/envelope.h"
#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::failure;
using testing::FakeReply;
using testing::FakeWeChatServer;
using testing::ProcessResult;
using testing::success;

// Distinct marker strings, so any leak into the program's output is caught by the check in
// wechat().
constexpr const char* kSecret = "ACCOUNT-SECRET-5d1e";
constexpr const char* kToken = "ACCOUNT-TOKEN-8a2b";
// Shaped like a 40164 refusal; the tests expect the first address in it to be extracted.
constexpr const char* kRefusedIP =
    "invalid ip 203.0.113.9 ipv6 ::ffff:203.0.113.9, not in whitelist rid: 6757-1";

// A field absent from the answer reads as null, so the check simply fails rather than throwing.
bool contains(const json& text, const std::string& part) {
  return text.is_string() && text.get<std::string>().find(part) != std::string::npos;
}

// Each test runs the built program in a fresh home folder, against its own fake server whose
// canned replies persist across runs within the test.
class AccountTest : public testing::FreshHome {
 protected:
  // `credentials`: "app" (app ID and secret), "token" (an access token as
  // it is) or "" (none).
  ProcessResult wechat(std::vector<std::string> args, const std::string& credentials = "app") {
    // The program's subcommand goes ahead of whatever the test passes.
    args.insert(args.begin(), "wechat");
    testing::ProcessOptions options = runOptions();
    // Points the program at the fake server instead of the real API.
    options.env["QUILLO_WECHAT_API_BASE"] = server.baseUrl();
    if (credentials == "app") {
      options.env["WECHAT_APP_ID"] = "wx-account";
      options.env["WECHAT_APP_SECRET"] = kSecret;
    } else if (credentials == "token") {
      options.env["WECHAT_ACCESS_TOKEN"] = kToken;
    }
    ProcessResult r = testing::runQuillo(args, options);
    // Every run, successful or not, must keep the app secret, the configured token and the token
    // the fake server issues out of the captured output.
    for (const char* secret : {kSecret, kToken, FakeWeChatServer::kToken}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    }
    return r;
  }

  // Recorded bodies are parsed as JSON so tests compare structure, not spacing or key order.
  static json body(const testing::RecordedRequest& r) { return json::parse(r.body); }

  FakeWeChatServer server;
};

TEST_F(AccountTest, AccountSaysWhereTheTokenCameFromAndCountsDrafts) {
  // Two drafts in the store are what make draft_count 2.
  testing::FakeDraftStore store{server};
  store.add("One");
  store.add("Two");
  json first = success(wechat({"account"}));
  EXPECT_EQ(first["token_source"], "fetched");
  EXPECT_EQ(first["ip_allowed"], true);
  EXPECT_EQ(first["can_publish"], true);
  EXPECT_EQ(first["draft_count"], 2);
  EXPECT_EQ(first["app_id"], "wx-account");
  EXPECT_FALSE(first.contains("hint"));
  // can_publish is learned from a publish list request limited to one item with no content.
  EXPECT_EQ(body(server.requests(FakeWeChatServer::kPublishListPath).at(0)),
            json({{"offset", 0}, {"count", 1}, {"no_content", 1}}));

  // The second run reuses the token fetched by the first, so only one token request is made across
  // both runs.
  EXPECT_EQ(success(wechat({"account"}))["token_source"], "cached");
  EXPECT_EQ(server.count(FakeWeChatServer::kTokenPath), 1u);
  // A token given in the environment is reported as configured, with no fetch.
  EXPECT_EQ(success(wechat({"account"}, "token"))["token_source"], "configured");

  // Nothing but questions went out.
  for (const testing::RecordedRequest& r : server.requests()) {
    // Only the token, draft count and publish list endpoints may be hit.
    EXPECT_TRUE(r.path == FakeWeChatServer::kTokenPath ||
                r.path == FakeWeChatServer::kDraftCountPath ||
                r.path == FakeWeChatServer::kPublishListPath)
        << r.path;
  }
}

TEST_F(AccountTest, AnUnverifiedAccountMayNotPublishAndIsToldWhy) {
  // A 48001 refusal on the publish list alone still lets the command succeed, reporting the code,
  // a reason and a hint. ip_allowed stays true because the other calls went through.
  server.reply(FakeWeChatServer::kPublishListPath,
               FakeWeChatServer::refusal(48001, "api unauthorized rid: 1"));
  json data = success(wechat({"account"}));
  EXPECT_EQ(data["can_publish"], false);
  EXPECT_EQ(data["publish_errcode"], 48001);
  EXPECT_TRUE(contains(data["publish_reason"], "未认证")) << data;
  EXPECT_TRUE(contains(data["hint"], "手动发布")) << data;
  EXPECT_EQ(data["ip_allowed"], true);
}

// On 40164 the address WeChat saw is the one to add, whether the refusal
// comes with the token or with the first call made with a given token.
TEST_F(AccountTest, AMachineOffTheAllowListLearnsItsAddress) {
  struct Case {
    const char* path;
    const char* credentials;
  } cases[] = {{FakeWeChatServer::kTokenPath, "app"}, {FakeWeChatServer::kDraftCountPath, "token"}};
  for (const Case& c : cases) {
    // The first case's refusal stays on the token path, but the second case never reaches it,
    // because a configured token skips fetching and the refusal comes on the draft count call.
    server.reply(c.path, FakeWeChatServer::refusal(40164, kRefusedIP));
    json data = success(wechat({"account"}, c.credentials));
    EXPECT_EQ(data["ip_allowed"], false) << c.path;
    EXPECT_EQ(data["ip"], "203.0.113.9") << c.path;
    EXPECT_EQ(data["can_publish"], false);
    // With no call allowed, the drafts cannot be counted, so draft_count is absent rather than
    // zero.
    EXPECT_FALSE(data.contains("draft_count"));
    EXPECT_TRUE(contains(data["hint"], "203.0.113.9")) << data;
    EXPECT_TRUE(contains(data["hint"], "白名单")) << data;
  }
}

TEST_F(AccountTest, AccountFailsOnBadOrMissingCredentials) {
  // Missing credentials fail before any request is made.
  json missing = failure(wechat({"account"}, ""), "WECHAT_AUTH_ERROR");
  EXPECT_TRUE(server.requests().empty());

  // 40125 on the token request surfaces as a general API error whose message carries the code.
  server.reply(FakeWeChatServer::kTokenPath, FakeWeChatServer::refusal(40125, "invalid appsecret"));
  json wrong = failure(wechat({"account"}), "WECHAT_API_ERROR");
  EXPECT_TRUE(contains(wrong["message"], "errcode=40125")) << wrong;
}

TEST_F(AccountTest, PublishRefusedForTheAccountKeepsTheDraftAndSaysHowToPublishByHand) {
  server.reply("/cgi-bin/freepublish/submit",
               FakeWeChatServer::refusal(48001, "api unauthorized rid: 2"));
  // The hint must name the draft and point to publishing it by hand, and it is repeated in the
  // message.
  json err = failure(wechat({"publish", "DRAFT_9"}), "WECHAT_API_ERROR");
  EXPECT_EQ(err["details"]["errcode"], 48001);
  const std::string hint = err["details"]["hint"];
  EXPECT_NE(hint.find("DRAFT_9"), std::string::npos) << hint;
  EXPECT_NE(hint.find("完好保留"), std::string::npos) << hint;
  EXPECT_NE(hint.find("草稿箱"), std::string::npos) << hint;
  EXPECT_TRUE(contains(err["message"], hint)) << err;
}

TEST_F(AccountTest, RefusalsOfWeChatCarryTheirHints) {
  struct Case {
    int code;
    const char* hintPart;
  } cases[] = {
      {53503, "发布检查"}, {53504, "原创"}, {53505, "审核"}, {88000, "留言"},
      {45009, "上限"},     {44003, "为空"}, {45002, "超出"},
  };
  // Each round replaces the submit reply, and the hint must contain that code's fragment.
  for (const Case& c : cases) {
    server.reply("/cgi-bin/freepublish/submit", FakeWeChatServer::refusal(c.code, "refused"));
    json err = failure(wechat({"publish", "DRAFT_9"}), "WECHAT_API_ERROR");
    EXPECT_EQ(err["details"]["errcode"], c.code);
    EXPECT_TRUE(contains(err["details"]["hint"], c.hintPart)) << c.code << " " << err;
  }
}

TEST_F(AccountTest, PreviewGoesToOneReviewer) {
  struct Case {
    std::vector<std::string> flags;
    json request;
    const char* echoed;
  } cases[] = {
      {{"--to-wechat-id", "reviewer01"},
       {{"towxname", "reviewer01"}, {"mpnews", {{"media_id", "DRAFT_5"}}}, {"msgtype", "mpnews"}},
       "to_wechat_id"},
      {{"--to-openid", "oABC"},
       {{"touser", "oABC"}, {"mpnews", {{"media_id", "DRAFT_5"}}}, {"msgtype", "mpnews"}},
       "to_openid"},
  };
  // Each recipient flag maps to its own request field, towxname or touser, beside the same mpnews
  // media_id. The answer echoes the recipient under its own key, and msg_id comes from the fake
  // server's reply.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"draft", "preview", "DRAFT_5"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    json data = success(wechat(args));
    EXPECT_EQ(data["sent"], true);
    EXPECT_EQ(data["msg_id"], "34182");
    EXPECT_EQ(data[c.echoed], c.flags[1]);
    EXPECT_EQ(body(server.requests(FakeWeChatServer::kPreviewPath).back()), c.request);
  }
}

TEST_F(AccountTest, PreviewRefusalsAreExplained) {
  const size_t before = server.requests().size();
  for (const auto& flags :
       std::vector<std::vector<std::string>>{{}, {"--to-wechat-id", "a", "--to-openid", "b"}}) {
    std::vector<std::string> args = {"draft", "preview", "DRAFT_5"};
    args.insert(args.end(), flags.begin(), flags.end());
    json err = failure(wechat(args), "INVALID_INPUT");
    EXPECT_EQ(err["message"], "exactly one of --to-wechat-id or --to-openid is required");
  }
  EXPECT_EQ(server.requests().size(), before);

  struct Case {
    int code;
    const char* hintPart;
  } cases[] = {{48001, "已认证"}, {45009, "100"}, {40007, "draft list"}};
  // Each preview refusal code brings its own hint fragment.
  for (const Case& c : cases) {
    server.reply(FakeWeChatServer::kPreviewPath, FakeWeChatServer::refusal(c.code, "refused"));
    json err =
        failure(wechat({"draft", "preview", "DRAFT_5", "--to-wechat-id", "r"}), "WECHAT_API_ERROR");
    EXPECT_EQ(err["details"]["errcode"], c.code);
    EXPECT_TRUE(contains(err["details"]["hint"], c.hintPart)) << c.code << " " << err;
  }
}

class VerifyTest : public AccountTest {
 protected:
  void SetUp() override {
    work_.write("a.png", testing::png("a"));
    work_.write("cover.png", testing::png("cover"));
    // One body image, a cover, and a code block with three line breaks give the read-back check
    // something to count.
    work_.write("post.md",
                "# Checked\n\nSome text.\n\n![a](a.png)\n\n```c\nint a;\nint b;\nint c;\n```\n");
  }
  std::vector<std::string> create() {
    return {"draft",   "create",    "--markdown-file", "post.md",
            "--cover", "cover.png", "--author",        "Ann"};
  }
};

TEST_F(VerifyTest, AnEditorThatKeepsEverythingGivesNoWarning) {
  json data = success(wechat(create()));
  EXPECT_EQ(data["verified"], true);
  EXPECT_EQ(data["warnings"], json::array());
  // After creating, the program reads the draft back by the media ID the fake server returned.
  EXPECT_EQ(body(server.requests(FakeWeChatServer::kDraftGetPath).at(0)),
            json({{"media_id", "DRAFT_1"}}));
}

TEST_F(VerifyTest, WhatWeChatChangedIsNamed) {
  // An editor that drops the image and the code's line breaks.
  server.on(FakeWeChatServer::kDraftGetPath, [this](const testing::RecordedRequest&) {
    // The read-back is rebuilt from the draft actually sent. Every <br/> and the first <img> are
    // removed and a paragraph is appended, so image, line-break and text changes all appear.
    json sent = json::parse(server.requests(FakeWeChatServer::kDraftPath).back().body);
    json article = sent["articles"][0];
    std::string content = article["content"];
    // Erases five characters, the length of "<br/>", until none remain.
    for (size_t at; (at = content.find("<br/>")) != std::string::npos;) content.erase(at, 5);
    size_t img = content.find("<img");
    content.erase(img, content.find('>', img) + 1 - img);
    article["content"] = content + "<p>added</p>";
    return FakeWeChatServer::json(json{{"news_item", json::array({article})}}.dump());
  });
  json data = success(wechat(create()));
  EXPECT_EQ(data["verified"], true);
  // Matching inside the dumped array only requires each sentence to appear in some warning.
  std::string warnings = data["warnings"].dump();
  EXPECT_NE(warnings.find("WeChat dropped 1 image(s) from the body: https://mmbiz.qpic.cn/"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("WeChat kept 0 of the 3 line breaks in code blocks"), std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("characters of text"), std::string::npos) << warnings;
}

TEST_F(VerifyTest, NoVerifySkipsTheReadAndAFailedReadIsAWarning) {
  std::vector<std::string> args = create();
  args.push_back("--no-verify");
  json skipped = success(wechat(args));
  EXPECT_EQ(skipped["verified"], false);
  // --no-verify means no draft get request at all.
  EXPECT_EQ(server.count(FakeWeChatServer::kDraftGetPath), 0u);

  server.reply(FakeWeChatServer::kDraftGetPath,
               FakeWeChatServer::refusal(40007, "invalid media_id"));
  // A failed read-back still leaves the create successful, with the media ID, verified false and a
  // warning.
  json unread = success(wechat(create()));
  EXPECT_EQ(unread["verified"], false);
  EXPECT_EQ(unread["media_id"], "DRAFT_1");
  EXPECT_TRUE(contains(unread["warnings"][0], "could not be read back")) << unread;
}

TEST_F(VerifyTest, AnUpdateIsReadBackToo) {
  testing::FakeDraftStore store{server};
  std::string id = store.add("Old");
  json data = success(wechat({"draft", "update", id, "--markdown-file", "post.md", "--cover",
                              "cover.png", "--author", "Ann"}));
  EXPECT_EQ(data["verified"], true);
  EXPECT_EQ(data["warnings"], json::array());
  // An update is read back under the same ID it was given.
  EXPECT_EQ(body(server.requests(FakeWeChatServer::kDraftGetPath).at(0)), json({{"media_id", id}}));
}

}  // namespace
}  // namespace quillo
