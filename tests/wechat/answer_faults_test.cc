// Answers no real WeChat server gives: garbage, JSON cut short, a redirect
// that would loop, a body of 100 MB. Each must end in the operation's own
// error without following the redirect or reading the whole body; and an
// upload file that cannot be read must fail before anything is sent.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/fake_wechat_server.h"
#include "support/run_process.h"
#include "wechat/client.h"
#include "wechat/errors.h"

namespace quillo::wechat {
namespace {

using quillo::testing::FakeReply;
using quillo::testing::FakeWeChatServer;

std::unique_ptr<WeChatClient> clientFor(const FakeWeChatServer& server) {
  ClientOptions options;
  options.apiBase = server.baseUrl();
  return newClientWithOptions(Credentials{"wx-app-id", "APP-SECRET-9", ""}, options);
}

TEST(AnswerFaultsTest, DraftAnswersThatAreNotWeChatsFailAsDecodeErrors) {
  FakeWeChatServer server;
  struct Case {
    std::string name;
    FakeReply reply;
    std::string op;
    std::string text;  // a part of the error's text
  };
  const Case cases[] = {
      {"garbage", FakeWeChatServer::json("\x01\xff<html>502 Bad Gateway", 502),
       "decode draft response", ""},
      {"truncated JSON", FakeWeChatServer::json(R"({"media_id":"DRAFT_)"), "decode draft response",
       ""},
      // Reading stops at 1 MiB, far above any draft/add answer, and says so.
      {"100 MB body", FakeWeChatServer::json(std::string(100u << 20, ' ')), "create draft",
       "wechat api error during create draft: answer larger than 1048576 bytes"},
  };
  auto client = clientFor(server);
  for (const auto& c : cases) {
    server.reply(FakeWeChatServer::kDraftPath, c.reply);
    const size_t before = server.count(FakeWeChatServer::kDraftPath);
    AddDraftResult got = client->AddDraft({});
    ASSERT_FALSE(got.mediaId.has_value()) << c.name;
    const base::Error& err = got.mediaId.error();
    ASSERT_NE(err.find<APIError>(), nullptr) << c.name << ": " << err.text();
    EXPECT_EQ(err.find<APIError>()->Op(), c.op) << c.name;
    EXPECT_NE(err.text().find(c.text), std::string::npos) << err.text();
    EXPECT_EQ(server.count(FakeWeChatServer::kDraftPath), before + 1) << c.name;
    // The answer as read comes back, never more than the cap.
    ASSERT_TRUE(got.raw.has_value()) << c.name;
    EXPECT_LE(got.raw->size(), size_t{1} << 20) << c.name;
  }
}

// A server whose every answer redirects to the same address: following it
// would never end. The client reads the redirect as the answer.
TEST(AnswerFaultsTest, RedirectLoopIsNotFollowed) {
  httplib::Server loop;
  std::atomic<int> hits{0};
  auto redirect = [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    res.status = 302;
    res.set_header("Location", req.target);
  };
  loop.Get(".*", redirect);
  loop.Post(".*", redirect);
  const int port = loop.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { loop.listen_after_bind(); });
  while (!loop.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ClientOptions options;
  options.apiBase = "http://127.0.0.1:" + std::to_string(port);
  auto client = newClientWithOptions(Credentials{"", "", "CONFIGURED-TOKEN"}, options);
  AddDraftResult got = client->AddDraft({});
  loop.stop();
  thread.join();

  ASSERT_FALSE(got.mediaId.has_value());
  ASSERT_NE(got.mediaId.error().find<APIError>(), nullptr) << got.mediaId.error().text();
  EXPECT_EQ(got.mediaId.error().find<APIError>()->Op(), "decode draft response");
  EXPECT_EQ(hits.load(), 1);
}

TEST(AnswerFaultsTest, OversizedUploadAnswerStopsReading) {
  FakeWeChatServer server;
  quillo::testing::TempDir dir;
  const std::string image = dir.write("a.png", "\x89PNG data");
  server.reply(FakeWeChatServer::kUploadImgPath,
               FakeWeChatServer::json(R"({"url":")" + std::string(100u << 20, 'u') + R"("})"));
  auto got = clientFor(server)->UploadContentImage(image);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().text().find(
                "wechat api error during upload content image: answer larger than 1048576 bytes"),
            std::string::npos)
      << got.error().text();
}

// A page of 20 drafts with their contents is far larger than other answers:
// it is read whole up to what WeChat can send (20 contents under 1 MB each,
// doubled by JSON escaping), and beyond that the error says the answer is
// too large (an announced length is refused the same way, see above).
TEST(AnswerFaultsTest, DraftPagesAreReadUpToWhatWeChatCanSend) {
  FakeWeChatServer server;
  auto page = [](size_t contentBytes) {
    return R"({"total_count":20,"item_count":1,"item":[{"media_id":"D","content":{"news_item":[)"
           R"({"title":"T","content":")" +
           std::string(contentBytes, 'x') + R"("}]},"update_time":1}]})";
  };
  auto client = clientFor(server);
  server.reply("/cgi-bin/draft/batchget", FakeWeChatServer::json(page(10u << 20)));
  auto whole = client->PostJSON("list drafts", "/cgi-bin/draft/batchget", "{}");
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->size(), page(10u << 20).size());

  // Sent in chunks: only reading tells the size.
  server.reply("/cgi-bin/draft/batchget", FakeWeChatServer::chunked(page(49u << 20)));
  auto cut = client->PostJSON("list drafts", "/cgi-bin/draft/batchget", "{}");
  ASSERT_FALSE(cut);
  ASSERT_NE(cut.error().find<APIError>(), nullptr) << cut.error().text();
  EXPECT_EQ(cut.error().text(),
            "wechat api error during list drafts: answer larger than 50331648 bytes, the most "
            "read for this call");
}

TEST(AnswerFaultsTest, UnreadableUploadFilesFailBeforeSending) {
  FakeWeChatServer server;
  quillo::testing::TempDir dir;
  struct Case {
    std::string name;
    std::string path;
    bool fileError;  // else an APIError with this op
    std::string apiOp;
  };
  const Case cases[] = {
      {"vanished file", dir.path() + "/gone.png", true, ""},
      {"a directory is not an image file", dir.path(), true, ""},
  };
  auto client = clientFor(server);
  for (const auto& c : cases) {
    auto content = client->UploadContentImage(c.path);
    auto cover = client->UploadMaterial(c.path);
    for (const base::Error* err :
         {content ? nullptr : &content.error(), cover ? nullptr : &cover.error()}) {
      ASSERT_NE(err, nullptr) << c.name;
      if (c.fileError) {
        EXPECT_NE(err->find<FileError>(), nullptr) << c.name << ": " << err->text();
      } else {
        ASSERT_NE(err->find<APIError>(), nullptr) << c.name << ": " << err->text();
        EXPECT_EQ(err->find<APIError>()->Op(), c.apiOp) << c.name;
      }
    }
  }
  EXPECT_EQ(server.count(FakeWeChatServer::kUploadImgPath), 0u);
  EXPECT_EQ(server.count(FakeWeChatServer::kMaterialPath), 0u);
}

}  // namespace
}  // namespace quillo::wechat
