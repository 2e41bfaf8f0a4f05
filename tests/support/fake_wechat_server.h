// A stand-in for the WeChat Official Account API on 127.0.0.1 with a random
// port, for the client, draft service and end-to-end tests. It answers the
// endpoints the client uses (with sensible successes unless a test sets its
// own answers) and records every request it receives. It doubles as the
// loopback image host of remote-image tests: any other path can be given
// an answer (an image, a redirect, a slow or an endless one).
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillo::testing {

// One answer of the fake server.
struct FakeReply {
  FakeReply(int status = 200, std::string body = "", std::string contentType = "application/json",
            bool hang = false, bool truncate = false)
      : status(status),
        body(std::move(body)),
        contentType(std::move(contentType)),
        hang(hang),
        truncate(truncate) {}

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Never answer (until the server shuts down): for the client's time limit.
  bool hang = false;
  // Announce more bytes than `body` holds and close the connection after
  // sending it: an answer that breaks off while being read.
  bool truncate = false;
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait this long before answering: a slow host.
  std::chrono::milliseconds delay{0};
  // Send the body in chunks without announcing its length.
  bool chunked = false;
};

struct RecordedPart {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query exactly as sent
  std::multimap<std::string, std::string> query;
  std::string contentType;
  std::string body;                 // the raw body (JSON requests)
  std::vector<RecordedPart> parts;  // multipart requests
};

class FakeWeChatServer {
 public:
  static constexpr const char* kTokenPath = "/cgi-bin/stable_token";
  // The token endpoint that revokes earlier tokens; quillo must never call it.
  static constexpr const char* kLegacyTokenPath = "/cgi-bin/token";
  static constexpr const char* kUploadImgPath = "/cgi-bin/media/uploadimg";
  static constexpr const char* kMaterialPath = "/cgi-bin/material/add_material";
  static constexpr const char* kDraftPath = "/cgi-bin/draft/add";
  static constexpr const char* kDraftGetPath = "/cgi-bin/draft/get";
  static constexpr const char* kDraftCountPath = "/cgi-bin/draft/count";
  static constexpr const char* kPublishListPath = "/cgi-bin/freepublish/batchget";
  static constexpr const char* kPreviewPath = "/cgi-bin/message/mass/preview";
  static constexpr const char* kToken = "FAKE-TOKEN-7f3a9c";

  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  // Listens on `host`, a numeric loopback address ("::1" for IPv6 tests).
  explicit FakeWeChatServer(std::string host = "127.0.0.1") : host_(std::move(host)) {
    // Default answers: every call succeeds, each upload with its own URL.
    // The stable token: the same token for every caller until it expires.
    on(kTokenPath, [](const RecordedRequest&) {
      return json(std::string(R"({"access_token":")") + kToken + R"(","expires_in":7200})");
    });
    on(kLegacyTokenPath, [](const RecordedRequest&) {
      return json(R"({"access_token":"LEGACY-TOKEN","expires_in":7200})");
    });
    // Upload answers look like WeChat's: http:// URLs on its image host,
    // which quillo writes into bodies as https://.
    on(kUploadImgPath, [this](const RecordedRequest&) {
      return json(R"({"url":"http://mmbiz.qpic.cn/mmbiz_png/img)" + std::to_string(++uploads_) +
                  R"(/0"})");
    });
    on(kMaterialPath, [this](const RecordedRequest&) {
      int n = ++uploads_;
      return json(R"({"media_id":"COVER_)" + std::to_string(n) +
                  R"(","url":"http://mmbiz.qpic.cn/mmbiz_png/cover)" + std::to_string(n) +
                  R"(/0?wx_fmt=png"})");
    });
    on(kDraftPath, [](const RecordedRequest&) { return json(R"({"media_id":"DRAFT_1"})"); });
    // Reading a draft back gives what the last add or update sent, as an
    // editor that keeps everything would store it.
    on(kDraftGetPath, [this](const RecordedRequest&) { return lastSentDraft(); });
    on(kDraftCountPath, [this](const RecordedRequest&) {
      return json(R"({"total_count":)" + std::to_string(count(kDraftPath)) + "}");
    });
    // An account with publishing rights and nothing published yet.
    on(kPublishListPath, [](const RecordedRequest&) {
      return json(R"({"total_count":0,"item_count":0,"item":[]})");
    });
    on(kPreviewPath, [](const RecordedRequest&) {
      return json(R"({"errcode":0,"errmsg":"preview success","msg_id":34182})");
    });

    auto serve = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_.Get(".*", serve);
    server_.Post(".*", serve);
    port_ = server_.bind_to_any_port(host_);
    if (port_ <= 0) throw std::runtime_error("fake wechat server: cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~FakeWeChatServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  FakeWeChatServer(const FakeWeChatServer&) = delete;
  FakeWeChatServer& operator=(const FakeWeChatServer&) = delete;

  std::string baseUrl() const {
    bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }
  int port() const { return port_; }

  // Answers requests to `path` with `handler` from now on.
  void on(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    handlers_[path] = std::move(handler);
  }
  // Answers requests to `path` always with `reply`.
  void reply(const std::string& path, FakeReply reply) {
    on(path, [reply](const RecordedRequest&) { return reply; });
  }

  static FakeReply json(std::string body, int status = 200) {
    return FakeReply{status, std::move(body), "application/json", false, false};
  }
  static FakeReply hang() { return FakeReply{200, "", "application/json", true, false}; }
  // An image host's answers.
  static FakeReply file(std::string body, std::string contentType = "image/png") {
    return FakeReply{200, std::move(body), std::move(contentType), false, false};
  }
  static FakeReply redirect(const std::string& location) {
    FakeReply r{302, "", "text/plain", false, false};
    r.headers.emplace_back("Location", location);
    return r;
  }
  static FakeReply slow(std::string body, std::chrono::milliseconds delay) {
    FakeReply r = file(std::move(body));
    r.delay = delay;
    return r;
  }
  // All uploads of either kind.
  size_t uploadCount() const { return count(kUploadImgPath) + count(kMaterialPath); }
  static FakeReply truncated(std::string body) {
    return FakeReply{200, std::move(body), "application/json", false, true};
  }
  static FakeReply chunked(std::string body) {
    FakeReply r = json(std::move(body));
    r.chunked = true;
    return r;
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  std::vector<RecordedRequest> requests(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }
  size_t count(const std::string& path) const { return requests(path).size(); }

  // WeChat's refusal with `code`, as every endpoint words it.
  static FakeReply refusal(int code, const std::string& msg) {
    return json(R"({"errcode":)" + std::to_string(code) + R"(,"errmsg":")" + msg + R"("})");
  }

 private:
  FakeReply lastSentDraft() const {
    nlohmann::json article;
    for (const RecordedRequest& r : requests()) {
      if (r.path != kDraftPath && r.path != "/cgi-bin/draft/update") continue;
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      if (!body.is_object() || !body.contains("articles")) continue;
      // draft/add sends a list, draft/update the one article.
      article = body["articles"].is_array() ? body["articles"].front() : body["articles"];
    }
    if (article.is_null()) return refusal(40007, "invalid media_id");
    return json(nlohmann::json{{"news_item", nlohmann::json::array({article})}}.dump());
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    rec.query.insert(req.params.begin(), req.params.end());
    rec.contentType = req.get_header_value("Content-Type");
    rec.body = req.body;
    for (const auto& [name, file] : req.files) {
      rec.parts.push_back(RecordedPart{file.name, file.filename, file.content_type, file.content});
    }
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(rec);
      auto it = handlers_.find(req.path);
      if (it != handlers_.end()) handler = it->second;
    }
    FakeReply reply = handler ? handler(rec) : FakeReply{404, R"({"errcode":404})"};
    if (reply.hang) {
      std::unique_lock<std::mutex> lock(mu_);
      released_.wait(lock, [this] { return stopping_; });
      return;
    }
    if (reply.delay.count() > 0) {
      std::unique_lock<std::mutex> lock(mu_);
      released_.wait_for(lock, reply.delay, [this] { return stopping_; });
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.truncate) {
      auto body = std::make_shared<std::string>(reply.body);
      res.set_content_provider(body->size() + 64, reply.contentType,
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < body->size()) {
                                   sink.write(body->data() + offset, body->size() - offset);
                                   return true;
                                 }
                                 return false;  // abort: the announced rest never comes
                               });
      return;
    }
    if (reply.chunked) {
      auto body = std::make_shared<std::string>(reply.body);
      res.set_chunked_content_provider(
          reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
            constexpr size_t kChunk = 1 << 16;
            if (offset < body->size()) {
              sink.write(body->data() + offset, std::min(kChunk, body->size() - offset));
            } else {
              sink.done();
            }
            return true;
          });
      return;
    }
    res.set_content(reply.body, reply.contentType);
  }

  std::string host_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> uploads_{0};

  mutable std::mutex mu_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quillo::testing
