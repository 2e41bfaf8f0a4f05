// The drafts already in the account and their publication: list, read,
// replace and delete drafts, submit one for publication and follow it. Each
// is one JSON call through WeChatClient::PostJSON, so tokens, retries and
// error records are those of every other call.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

// One article of a stored draft as WeChat gives it back.
struct StoredArticle {
  std::string Title;
  std::string Author;
  std::string Digest;
  std::string Content;  // empty when listed without content
  std::string ContentSourceURL;
  std::string ThumbMediaID;
  std::string URL;  // the draft's preview address
};

struct StoredDraft {
  std::string MediaID;
  int64_t UpdateTime = 0;  // seconds since the epoch
  std::vector<StoredArticle> Articles;
};

struct DraftPage {
  int64_t TotalCount = 0;
  std::vector<StoredDraft> Drafts;
};

// One page of drafts, newest first; `count` must be 1..20.
std::expected<DraftPage, base::Error> listDrafts(WeChatClient& client, int64_t offset,
                                                 int64_t count, bool withContent);

// The draft's articles, content included.
std::expected<std::vector<StoredArticle>, base::Error> getDraft(WeChatClient& client,
                                                                const std::string& mediaID);

// Replaces the article at `index` of the draft.
std::expected<void, base::Error> updateDraft(WeChatClient& client, const std::string& mediaID,
                                             int64_t index, const DraftArticle& article);

std::expected<void, base::Error> deleteDraft(WeChatClient& client, const std::string& mediaID);

// The newest draft whose first article has exactly `title`; absent when none.
std::expected<std::optional<std::string>, base::Error> findDraftByTitle(WeChatClient& client,
                                                                        const std::string& title);

// Submits the draft for publication; returns the publication's ID. WeChat
// accepting the task says nothing yet about its outcome.
std::expected<std::string, base::Error> submitPublish(WeChatClient& client,
                                                      const std::string& mediaID);

// publish_status as WeChat numbers it.
enum class PublishState : int64_t {
  kPublished = 0,
  kPublishing = 1,
  kOriginalityFailed = 2,
  kFailed = 3,
  kReviewRefused = 4,
  kDeletedByUser = 5,
  kBlocked = 6,
};

struct PublishStatus {
  int64_t Code = 1;  // publish_status
  std::string ArticleID;
  std::vector<std::string> ArticleURLs;  // in article order
  std::vector<int64_t> FailIndexes;      // 1-based, as WeChat counts
};

// Where a publication's status is asked for: one request per status check,
// which is how a caller counts the checks of a wait.
inline constexpr char kPublishStatusPath[] = "/cgi-bin/freepublish/get";

std::expected<PublishStatus, base::Error> getPublishStatus(WeChatClient& client,
                                                           const std::string& publishID);

// A short English name of the status ("published", "publishing", ...).
std::string publishStateName(int64_t code);

}  // namespace quillo::wechat
