/*
 * Draft and publication administration over WeChatClient::PostJSON: each function builds a JSON
 * request, posts it under an operation name used in errors, and decodes the answer leniently.
 * decode rejects only answers that are not JSON objects; text and number then read fields that may
 * be strings or integers, yielding empty or zero rather than failing. listDrafts feeds
 * findDraftByTitle's paging, and submitPublish yields the ID that getPublishStatus is asked about.
 */
#include "wechat/draft_admin.h"

#include <nlohmann/json.hpp>

#include "wechat/errors.h"
#include "wechat/limits.h"
#include "wechat/wire.h"

namespace quillo::wechat {

namespace {

using nlohmann::json;

// Pages of the title search; WeChat's largest page.
constexpr int64_t kMaxPage = limits::kDraftPageSize.value;
// The title search stops here rather than walk an enormous account.
constexpr int64_t kMaxDraftsSearched = 2000;

// Compact JSON ending in a newline, like the literal bodies countDrafts sends.
std::expected<std::string, base::Error> post(WeChatClient& client, const std::string& op,
                                             const std::string& path, const json& body) {
  return client.PostJSON(op, path, body.dump() + "\n");
}

// The answer as JSON; an answer that is not an object is WeChat's fault,
// reported under `op`.
std::expected<json, base::Error> decode(const std::string& op, const std::string& body) {
  // Parsed without exceptions: malformed text gives a discarded value, rejected here together with
  // arrays, numbers and other non-objects.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return std::unexpected(
        base::makeError<APIError>("decode " + op + " response", base::newError("invalid json")));
  }
  return j;
}

// Integers come back as decimal text (a publish_id of 123 becomes "123"); absent, null, floating
// or other values give the empty string.
std::string text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

int64_t number(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  // A numeric string counts too; std::stoll stops at the first non-digit, so "12abc" gives 12,
  // while text with no leading number or beyond int64 throws and gives 0.
  if (it->is_string()) {
    try {
      return std::stoll(it->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// Reads news_item from a get answer or a draft's content object; a missing or non-array list gives
// no articles, non-object entries are skipped and each field defaults to empty.
std::vector<StoredArticle> articlesOf(const json& holder) {
  std::vector<StoredArticle> out;
  auto items = holder.find("news_item");
  if (items == holder.end() || !items->is_array()) return out;
  for (const json& item : *items) {
    if (!item.is_object()) continue;
    out.push_back({text(item, "title"), text(item, "author"), text(item, "digest"),
                   text(item, "content"), text(item, "content_source_url"),
                   text(item, "thumb_media_id"), text(item, "url")});
  }
  return out;
}

}  // namespace

std::expected<DraftPage, base::Error> listDrafts(WeChatClient& client, int64_t offset,
                                                 int64_t count, bool withContent) {
  const std::string op = "list drafts";
  // no_content is the inverse of withContent: 1 asks for the articles to be left out.
  auto body = post(client, op, "/cgi-bin/draft/batchget",
                   json{{"offset", offset}, {"count", count}, {"no_content", withContent ? 0 : 1}});
  if (!body) return std::unexpected(body.error());
  auto answer = decode(op, *body);
  if (!answer) return std::unexpected(answer.error());
  DraftPage page;
  // A missing total_count reads as 0, which also ends findDraftByTitle's paging after its first
  // page.
  page.TotalCount = number(*answer, "total_count");
  auto items = answer->find("item");
  if (items != answer->end() && items->is_array()) {
    for (const json& item : *items) {
      if (!item.is_object()) continue;
      StoredDraft draft;
      draft.MediaID = text(item, "media_id");
      draft.UpdateTime = number(item, "update_time");
      if (auto content = item.find("content"); content != item.end() && content->is_object()) {
        draft.Articles = articlesOf(*content);
      }
      page.Drafts.push_back(std::move(draft));
    }
  }
  return page;
}

std::expected<std::vector<StoredArticle>, base::Error> getDraft(WeChatClient& client,
                                                                const std::string& mediaID) {
  const std::string op = "get draft";
  auto body = post(client, op, "/cgi-bin/draft/get", json{{"media_id", mediaID}});
  if (!body) return std::unexpected(body.error());
  auto answer = decode(op, *body);
  if (!answer) return std::unexpected(answer.error());
  return articlesOf(*answer);
}

std::expected<void, base::Error> updateDraft(WeChatClient& client, const std::string& mediaID,
                                             int64_t index, const DraftArticle& article) {
  // ordered_json keeps media_id, index and articles in this order in the request.
  nlohmann::ordered_json request;
  request["media_id"] = mediaID;
  request["index"] = index;
  // Taking draftAddRequest's encoding of a one-article list keeps an updated article's members the
  // same as a new draft's.
  request["articles"] = draftAddRequest({article})["articles"][0];
  // The article's HTML is sent as written, like a new draft's.
  auto payload = marshalNoEscape(request);
  // A serialisation failure is an APIError under "marshal draft", raised before anything is sent.
  if (!payload) return std::unexpected(base::makeError<APIError>("marshal draft", payload.error()));
  auto body = client.PostJSON("update draft", "/cgi-bin/draft/update", *payload);
  if (!body) return std::unexpected(body.error());
  return {};
}

std::expected<void, base::Error> deleteDraft(WeChatClient& client, const std::string& mediaID) {
  auto body = post(client, "delete draft", "/cgi-bin/draft/delete", json{{"media_id", mediaID}});
  if (!body) return std::unexpected(body.error());
  return {};
}

std::expected<std::optional<std::string>, base::Error> findDraftByTitle(WeChatClient& client,
                                                                        const std::string& title) {
  // Pages are fetched with withContent false; the first draft, in page order, whose first
  // article's title equals `title` exactly wins.
  for (int64_t offset = 0; offset < kMaxDraftsSearched; offset += kMaxPage) {
    auto page = listDrafts(client, offset, kMaxPage, false);
    if (!page) return std::unexpected(page.error());
    for (const StoredDraft& draft : page->Drafts) {
      if (!draft.Articles.empty() && draft.Articles.front().Title == title) return draft.MediaID;
    }
    // Stops on an empty page or once offset plus page size reaches total_count; kMaxDraftsSearched
    // caps the walk even when more are reported, so nullopt means none found within that range.
    if (page->Drafts.empty() || offset + kMaxPage >= page->TotalCount) break;
  }
  return std::nullopt;
}

std::expected<std::string, base::Error> submitPublish(WeChatClient& client,
                                                      const std::string& mediaID) {
  const std::string op = "submit publish";
  auto body = post(client, op, "/cgi-bin/freepublish/submit", json{{"media_id", mediaID}});
  if (!body) return std::unexpected(body.error());
  auto answer = decode(op, *body);
  if (!answer) return std::unexpected(answer.error());
  // text accepts the ID as string or integer, so only an absent, empty or otherwise typed
  // publish_id is an error.
  std::string id = text(*answer, "publish_id");
  if (id.empty()) {
    return std::unexpected(base::makeError<APIError>(op, 0, "missing publish_id in response"));
  }
  return id;
}

std::expected<PublishStatus, base::Error> getPublishStatus(WeChatClient& client,
                                                           const std::string& publishID) {
  const std::string op = "get publish status";
  // WeChat numbers publications; an ID that is all digits goes as a number.
  json id = publishID;
  // At most 18 digits always fits in int64, whose maximum has 19, so std::stoll cannot throw;
  // longer IDs, non-digit IDs and an empty one go as strings.
  if (!publishID.empty() && publishID.find_first_not_of("0123456789") == std::string::npos &&
      publishID.size() < 19) {
    id = std::stoll(publishID);
  }
  auto body = post(client, op, kPublishStatusPath, json{{"publish_id", id}});
  if (!body) return std::unexpected(body.error());
  auto answer = decode(op, *body);
  if (!answer) return std::unexpected(answer.error());
  // Presence is checked, not type: a publish_status that is neither an integer nor a numeric
  // string still reads as Code 0.
  if (!answer->contains("publish_status")) {
    return std::unexpected(base::makeError<APIError>(op, 0, "missing publish_status in response"));
  }
  PublishStatus status;
  status.Code = number(*answer, "publish_status");
  status.ArticleID = text(*answer, "article_id");
  if (auto detail = answer->find("article_detail");
      detail != answer->end() && detail->is_object()) {
    if (auto items = detail->find("item"); items != detail->end() && items->is_array()) {
      for (const json& item : *items) {
        // One URL per object item, possibly empty; non-object items are skipped, so positions can
        // shift against WeChat's list.
        if (item.is_object()) status.ArticleURLs.push_back(text(item, "article_url"));
      }
    }
  }
  if (auto fails = answer->find("fail_idx"); fails != answer->end() && fails->is_array()) {
    for (const json& idx : *fails) {
      if (idx.is_number_integer()) status.FailIndexes.push_back(idx.get<int64_t>());
    }
  }
  return status;
}

std::string publishStateName(int64_t code) {
  // Any code that matches none of the named PublishState values falls past the switch to
  // "unknown".
  switch (static_cast<PublishState>(code)) {
    case PublishState::kPublished:
      return "published";
    case PublishState::kPublishing:
      return "publishing";
    case PublishState::kOriginalityFailed:
      return "originality_check_failed";
    case PublishState::kFailed:
      return "failed";
    case PublishState::kReviewRefused:
      return "review_refused";
    case PublishState::kDeletedByUser:
      return "deleted";
    case PublishState::kBlocked:
      return "blocked";
  }
  return "unknown";
}

}  // namespace quillo::wechat
