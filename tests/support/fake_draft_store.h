// The drafts of the fake WeChat account: add, batchget (newest first, in
// pages), count, get, update and delete answer like WeChat, with 40007 for a media
// ID the account does not hold. Installed on a FakeWeChatServer, it
// replaces the server's fixed answer to draft/add.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_wechat_server.h"

namespace quillo::testing {

class FakeDraftStore {
 public:
  struct Draft {
    std::string mediaId;
    nlohmann::json articles;  // the news_item list
    int64_t updateTime = 0;
  };

  explicit FakeDraftStore(FakeWeChatServer& server) : state_(std::make_shared<State>()) {
    auto state = state_;
    server.on(FakeWeChatServer::kDraftPath, [state](const RecordedRequest& r) {
      auto body = nlohmann::json::parse(r.body);
      std::lock_guard<std::mutex> lock(state->mu);
      std::string id = "DRAFT_" + std::to_string(++state->next);
      state->drafts.push_back({id, body["articles"], 1700000000 + state->next});
      return FakeWeChatServer::json(nlohmann::json{{"media_id", id}}.dump());
    });
    server.on("/cgi-bin/draft/batchget", [state](const RecordedRequest& r) {
      auto body = nlohmann::json::parse(r.body);
      int64_t offset = body.value("offset", 0), count = body.value("count", 0);
      if (count < 1 || count > 20) return error(40097, "invalid args");
      bool noContent = body.value("no_content", 0) == 1;
      std::lock_guard<std::mutex> lock(state->mu);
      nlohmann::json items = nlohmann::json::array();
      int64_t total = static_cast<int64_t>(state->drafts.size());
      for (int64_t i = offset; i < total && i < offset + count; ++i) {
        const Draft& d = state->drafts[static_cast<size_t>(total - 1 - i)];  // newest first
        nlohmann::json news = d.articles;
        if (noContent) {
          for (auto& a : news) a.erase("content");
        }
        items.push_back({{"media_id", d.mediaId},
                         {"content", {{"news_item", news}}},
                         {"update_time", d.updateTime}});
      }
      return FakeWeChatServer::json(nlohmann::json{
          {"total_count", total + state->uncounted},
          {"item_count", items.size()},
          {"item", items}}.dump());
    });
    server.on("/cgi-bin/draft/get", [state](const RecordedRequest& r) {
      auto id = nlohmann::json::parse(r.body).value("media_id", "");
      std::lock_guard<std::mutex> lock(state->mu);
      Draft* d = state->find(id);
      if (d == nullptr) return error(40007, "invalid media_id");
      return FakeWeChatServer::json(nlohmann::json{{"news_item", d->articles}}.dump());
    });
    server.on("/cgi-bin/draft/update", [state](const RecordedRequest& r) {
      auto body = nlohmann::json::parse(r.body);
      std::lock_guard<std::mutex> lock(state->mu);
      Draft* d = state->find(body.value("media_id", ""));
      size_t index = body.value("index", 0);
      if (d == nullptr || index >= d->articles.size()) return error(40007, "invalid media_id");
      d->articles[index] = body["articles"];
      return error(0, "ok");
    });
    server.on(FakeWeChatServer::kDraftCountPath, [state](const RecordedRequest&) {
      std::lock_guard<std::mutex> lock(state->mu);
      return FakeWeChatServer::json(
          nlohmann::json{{"total_count", state->drafts.size() + state->uncounted}}.dump());
    });
    server.on("/cgi-bin/draft/delete", [state](const RecordedRequest& r) {
      auto id = nlohmann::json::parse(r.body).value("media_id", "");
      std::lock_guard<std::mutex> lock(state->mu);
      auto& v = state->drafts;
      auto it = std::find_if(v.begin(), v.end(), [&](const Draft& d) { return d.mediaId == id; });
      if (it == v.end()) return error(40007, "invalid media_id");
      v.erase(it);
      return error(0, "ok");
    });
  }

  // Adds a draft whose one article has `title`, as if made earlier.
  std::string add(const std::string& title, const std::string& content = "<p>x</p>") {
    std::lock_guard<std::mutex> lock(state_->mu);
    std::string id = "OLD_" + std::to_string(++state_->next);
    state_->drafts.push_back(
        {id, nlohmann::json::array({{{"title", title}, {"content", content}, {"url", "u/" + id}}}),
         1600000000 + state_->next});
    return id;
  }

  // Makes total_count claim `n` drafts more than the pages hold, as WeChat's
  // count does while drafts are deleted or when it lags behind.
  void overcount(int64_t n) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->uncounted = n;
  }

  std::vector<Draft> drafts() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->drafts;
  }

 private:
  static FakeReply error(int code, const std::string& msg) {
    return FakeWeChatServer::json(nlohmann::json{{"errcode", code}, {"errmsg", msg}}.dump());
  }

  struct State {
    std::mutex mu;
    std::vector<Draft> drafts;  // oldest first
    int next = 0;
    int64_t uncounted = 0;  // claimed by total_count beyond the drafts held
    Draft* find(const std::string& id) {
      for (Draft& d : drafts) {
        if (d.mediaId == id) return &d;
      }
      return nullptr;
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace quillo::testing
