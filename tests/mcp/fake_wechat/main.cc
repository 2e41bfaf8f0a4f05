// The fake WeChat account of the end-to-end tests as a program of its own,
// for the MCP client test, which runs in node: it prints its base URL on
// one line and serves until its standard input closes.
//
// Besides what the fake server and its draft store answer:
// - images whose file name holds "slow" take half a second to upload, so
//   that a test can cancel between uploads;
// - publishing a draft whose media ID begins with "SLOW" never settles;
//   any other publication is published on its second status check;
// - GET /_count?path=P answers {"count": requests made to P so far}.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"

using quillo::testing::FakeDraftStore;
using quillo::testing::FakeReply;
using quillo::testing::FakeWeChatServer;
using quillo::testing::RecordedRequest;

namespace {

constexpr int64_t kSettles = 1000;
constexpr int64_t kNeverSettles = 1001;

}  // namespace

int main() {
  FakeWeChatServer server;
  FakeDraftStore store{server};

  server.on(FakeWeChatServer::kUploadImgPath, [](const RecordedRequest& r) {
    static std::atomic<int> uploads{0};
    FakeReply reply = FakeWeChatServer::json(R"({"url":"http://mmbiz.qpic.cn/mmbiz_png/img)" +
                                             std::to_string(++uploads) + R"(/0"})");
    for (const auto& part : r.parts) {
      if (part.filename.find("slow") != std::string::npos)
        reply.delay = std::chrono::milliseconds(500);
    }
    return reply;
  });
  server.on("/cgi-bin/freepublish/submit", [](const RecordedRequest& r) {
    std::string mediaID = nlohmann::json::parse(r.body).value("media_id", "");
    int64_t id = mediaID.starts_with("SLOW") ? kNeverSettles : kSettles;
    return FakeWeChatServer::json(
        nlohmann::json{{"errcode", 0}, {"publish_id", id}, {"msg_data_id", 9}}.dump());
  });
  std::map<int64_t, int> checks;
  std::mutex checksMu;
  server.on("/cgi-bin/freepublish/get", [&](const RecordedRequest& r) {
    int64_t id = nlohmann::json::parse(r.body).value("publish_id", int64_t{0});
    int n = 0;
    {
      std::lock_guard lock(checksMu);
      n = ++checks[id];
    }
    if (id != kSettles || n < 2) {
      return FakeWeChatServer::json(
          nlohmann::json{{"publish_id", id}, {"publish_status", 1}}.dump());
    }
    return FakeWeChatServer::json(
        R"({"publish_id":1000,"publish_status":0,"article_id":"ART_1",)"
        R"("article_detail":{"count":1,"item":[{"idx":1,"article_url":"https://mp.example.com/s/1"}]}})");
  });
  server.on("/_count", [&server](const RecordedRequest& r) {
    auto it = r.query.find("path");
    size_t n = it == r.query.end() ? 0 : server.count(it->second);
    return FakeWeChatServer::json(nlohmann::json{{"count", n}}.dump());
  });

  std::cout << server.baseUrl() << std::endl;
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
