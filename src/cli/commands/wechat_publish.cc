// `quillo wechat publish MEDIA_ID [--wait]`: submits a draft for publication
// and, when asked, follows it until WeChat decides or the wait runs out.
// `--publish-id` follows a publication submitted earlier without submitting
// again, so that a wait that ran out can be resumed safely.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "app/container.h"
#include "base/utf8.h"
#include "cli/commands/commands.h"
#include "cli/commands/wechat_draft.h"
#include "output/codes.h"
#include "wechat/account.h"
#include "wechat/cache_files.h"
#include "wechat/draft_admin.h"
#include "wechat/errors.h"

namespace quillo::cli {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Publication usually settles within a minute or two; review can take longer.
constexpr int64_t kDefaultTimeoutSeconds = 300;
constexpr int64_t kMaxTimeoutSeconds = 3600;
// The backoff between status requests: doubling from the first, capped.
constexpr milliseconds kFirstPoll{1000};
constexpr milliseconds kMaxPoll{15000};

std::string failureHint(wechat::PublishState state) {
  switch (state) {
    case wechat::PublishState::kOriginalityFailed:
      return "原创声明校验未通过：检查 fail_idx 所指文章的原创声明或转载内容后重试。";
    case wechat::PublishState::kReviewRefused:
      return "平台审核未通过：修改 fail_idx 所指文章的内容后重新发布。";
    case wechat::PublishState::kDeletedByUser:
      return "文章发布后已被删除。";
    case wechat::PublishState::kBlocked:
      return "文章发布后已被系统封禁，请查看公众号后台通知。";
    default:
      return "发布失败，请稍后重试或在公众号后台查看原因。";
  }
}

output::Array numbers(const std::vector<int64_t>& values) {
  output::Array list;
  for (int64_t v : values) list.emplace_back(v);
  return list;
}

Result succeed(output::Map data) {
  auto written = app::current()->Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

// The draft's publication: the one this machine submitted before while it
// is still running or has succeeded (`earlier` is then set), so that a
// retried publish never publishes twice; else a new submission. A failed
// or withdrawn publication may be submitted again.
std::expected<std::string, base::Error> publicationOf(const app::Container& c,
                                                      wechat::WeChatClient& client,
                                                      const std::string& mediaID, bool& earlier) {
  auto submit = [&](const std::string& recorded) -> std::expected<std::string, base::Error> {
    if (!recorded.empty()) {
      auto status = wechat::getPublishStatus(client, recorded);
      // Unknown is not failed: better no publication than two.
      if (!status) return std::unexpected(status.error());
      const auto state = static_cast<wechat::PublishState>(status->Code);
      if (state == wechat::PublishState::kPublished || state == wechat::PublishState::kPublishing) {
        earlier = true;
        return recorded;
      }
    }
    return wechat::submitPublish(client, mediaID);
  };
  // Without an app ID (a token given as it is) or a home there is no record.
  auto dir = wechat::defaultCacheDir();
  if (!dir || c.Config.WeChat.AppID.empty()) return submit("");
  return wechat::PublicationCache(*dir, c.Config.WeChat.AppID).submitOnce(mediaID, submit);
}

// An account without publishing rights still holds the draft: the answer
// says so, and where a person publishes it by hand.
output::AppError publishError(const base::Error& err, const std::string& mediaID) {
  const auto* api = err.find<wechat::APIError>();
  if (api == nullptr || !wechat::isUnauthorizedCode(api->ErrCode())) {
    return mapDraftAdminError(err);
  }
  return apiErrorWithHint(
      err, "草稿 " + mediaID +
               " 完好保留，未被发布：该公众号无权通过接口发布（自 2025 年 7 "
               "月起个人主体及未认证公众号不可用）。请登录 mp.weixin.qq.com，在「内容管理-草稿箱」"
               "中找到该草稿手动发表，或完成微信认证后重试。");
}

Result runPublish(Command& cmd, const std::vector<std::string>& args) {
  if (args.size() > 1) {
    return std::unexpected(
        output::Newf(output::kInvalidInput, "accepts at most 1 arg(s), received %zu", args.size()));
  }
  const std::string mediaID = args.empty() ? std::string() : args[0];
  std::string publishID = cmd.getString("publish-id");
  if (base::trimSpace(mediaID).empty() == base::trimSpace(publishID).empty()) {
    return std::unexpected(
        output::New(output::kInvalidInput, "exactly one of MEDIA_ID or --publish-id is required"));
  }
  const bool wait = cmd.getBool("wait") || !publishID.empty();
  int64_t timeoutSeconds = 0;
  const std::string& timeoutText = cmd.getString("timeout");
  auto [end, ec] =
      std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), timeoutSeconds);
  if (ec != std::errc() || end != timeoutText.data() + timeoutText.size() || timeoutSeconds < 1 ||
      timeoutSeconds > kMaxTimeoutSeconds) {
    return std::unexpected(output::Newf(
        output::kInvalidInput, "--timeout must be a whole number of seconds from 1 to %lld",
        static_cast<long long>(kMaxTimeoutSeconds)));
  }
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);

  app::Container& c = *app::current();
  wechat::WeChatClient& client = *c.WeChatClient;
  output::Map data;
  bool earlier = false;
  if (!mediaID.empty()) {
    auto publication = publicationOf(c, client, mediaID, earlier);
    if (!publication) return std::unexpected(publishError(publication.error(), mediaID));
    publishID = *publication;
    data["media_id"] = mediaID;
  }
  data["publish_id"] = publishID;
  data["submitted"] = !mediaID.empty() && !earlier;
  if (!wait) {
    data["status"] = "submitted";
    return succeed(std::move(data));
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  milliseconds pause = kFirstPoll;
  int64_t polls = 0;
  wechat::PublishStatus status;
  // A pause ends early when the caller gives up, or will wait no longer.
  std::stop_source pauseEnd;
  std::stop_callback onStop(c.Stop, [&pauseEnd] { pauseEnd.request_stop(); });
  std::stop_callback onEndWait(c.EndWait, [&pauseEnd] { pauseEnd.request_stop(); });
  for (;;) {
    auto got = wechat::getPublishStatus(client, publishID);
    ++polls;
    if (!got) return std::unexpected(mapDraftAdminError(got.error()));
    status = std::move(*got);
    if (status.Code != static_cast<int64_t>(wechat::PublishState::kPublishing)) break;
    Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    // A caller that gives up ends the pause at once; the next status
    // request then fails as stopped.
    std::mutex mu;
    std::unique_lock lock(mu);
    std::condition_variable_any().wait_for(lock, pauseEnd.get_token(), std::min(pause, left),
                                           [] { return false; });
    // The last status is what there is to tell.
    if (c.EndWait.stop_requested()) break;
    pause = std::min(pause * 2, kMaxPoll);
  }

  const auto state = static_cast<wechat::PublishState>(status.Code);
  data["status"] = wechat::publishStateName(status.Code);
  data["publish_status"] = status.Code;
  data["polls"] = polls;
  if (state == wechat::PublishState::kPublished) {
    output::Array urls;
    for (const std::string& url : status.ArticleURLs) urls.emplace_back(url);
    data["article_id"] = status.ArticleID;
    data["article_url"] = status.ArticleURLs.empty() ? std::string() : status.ArticleURLs.front();
    data["article_urls"] = std::move(urls);
    data["finished"] = true;
  } else if (state == wechat::PublishState::kPublishing) {
    // Still running is no failure: the answer says how to keep following
    // it without submitting the draft a second time.
    data["finished"] = false;
    // --wait spelled out: the command resumes the wait, not a single look.
    data["hint"] =
        "仍在发布中：运行 quillo wechat publish --publish-id " + publishID + " --wait 继续等待。";
  } else {
    output::Map details = std::move(data);
    details["fail_idx"] = numbers(status.FailIndexes);
    details["hint"] = failureHint(state);
    return std::unexpected(output::Newf(output::kWeChatAPIError, "publication %s ended: %s",
                                        publishID.c_str(),
                                        wechat::publishStateName(status.Code).c_str())
                               .WithDetails(std::move(details)));
  }
  return succeed(std::move(data));
}

}  // namespace

std::unique_ptr<Command> newWeChatPublishCmd() {
  auto cmd = std::make_unique<Command>("publish [MEDIA_ID]",
                                       "发布草稿（--wait 等待发布结果并返回文章链接）");
  cmd->setArgs(ArbitraryArgs());
  FlagSet& f = cmd->flags();
  f.addBool("wait", 0, false, "等待发布完成，返回最终状态与文章链接或失败的文章序号");
  f.addString("timeout", 0, std::to_string(kDefaultTimeoutSeconds), "--wait 的最长等待秒数");
  f.addString("publish-id", 0, "", "继续跟踪已提交的发布（不再重复提交）");
  cmd->setRun(runPublish);
  return cmd;
}

}  // namespace quillo::cli
