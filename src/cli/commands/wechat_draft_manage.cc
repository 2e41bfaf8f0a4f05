// `quillo wechat draft list | get | update | delete`: the drafts already in
// the account. Each checks its arguments and the credentials before it
// sends anything, and answers with one envelope.
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "app/container.h"
#include "base/utf8.h"
#include "cli/commands/commands.h"
#include "cli/commands/wechat_draft.h"
#include "output/codes.h"
#include "wechat/draft_admin.h"
#include "wechat/errors.h"
#include "wechat/limits.h"

namespace quillo::cli {

namespace {

// WeChat's page size bounds; --all walks pages of the largest size.
constexpr int64_t kMaxPage = wechat::limits::kDraftPageSize.value;
// --all stops here rather than walk an account without end.
constexpr int64_t kMaxListed = 10000;

// Only mapDraftAdminError uses this hint, and only for an API error with code 40007 that has no
// check error in its chain.
constexpr char kUnknownDraftHint[] =
    "草稿 media_id 无效：该草稿不存在、已被删除或不属于本公众号；可用 quillo wechat draft list "
    "查看现有草稿。";

// A whole number flag within [min, max]; INVALID_INPUT names the flag.
std::expected<int64_t, output::AppError> intFlag(const Command& cmd, const char* name, int64_t min,
                                                 int64_t max) {
  // A flag that is absent from the command line still has a default string, so the text is parsed
  // the same way whether the user typed it or not.
  const std::string& text = cmd.getString(name);
  int64_t value = 0;
  // from_chars reads base-10 digits with an optional minus sign and no leading spaces or plus
  // sign; the end check rejects trailing text, so "20x" stops at 'x' and fails, and "" fails with
  // invalid_argument.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int64_t sets result_out_of_range and gets the same message as one
  // outside [min, max]. For --count with min 1, "0" and "-3" both fail here.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::unexpected(output::Newf(output::kInvalidInput,
                                        "--%s must be a whole number from %lld to %lld", name,
                                        static_cast<long long>(min), static_cast<long long>(max)));
  }
  return value;
}

// A blank or whitespace-only ID fails before credentials are checked. The ID is returned
// untrimmed, so it is sent exactly as typed.
std::expected<std::string, output::AppError> mediaIDArg(const std::vector<std::string>& args) {
  if (args.empty() || base::trimSpace(args[0]).empty()) {
    return std::unexpected(output::New(output::kInvalidInput, "MEDIA_ID is required"));
  }
  return args[0];
}

// Keys are appended in this fixed order. runGet always asks for content; runList asks for it only
// with --with-content.
output::Value articleValue(const wechat::StoredArticle& a, bool withContent) {
  output::Record entry;
  entry.emplace_back("title", a.Title);
  entry.emplace_back("author", a.Author);
  entry.emplace_back("digest", a.Digest);
  entry.emplace_back("thumb_media_id", a.ThumbMediaID);
  entry.emplace_back("content_source_url", a.ContentSourceURL);
  entry.emplace_back("url", a.URL);
  if (withContent) entry.emplace_back("content", a.Content);
  return entry;
}

output::Value articlesValue(const std::vector<wechat::StoredArticle>& articles, bool withContent) {
  output::Array list;
  for (const wechat::StoredArticle& a : articles) list.emplace_back(articleValue(a, withContent));
  return list;
}

// Shared by the draft commands. A failure to write the success envelope is reported as
// INTERNAL_ERROR wrapping its cause.
Result succeed(output::Map data) {
  auto written = app::current()->Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

// Both number flags are checked before the credentials, so a bad --offset is INVALID_INPUT even on
// an unconfigured machine.
Result runList(Command& cmd, const std::vector<std::string>&) {
  auto offset = intFlag(cmd, "offset", 0, INT32_MAX);
  if (!offset) return std::unexpected(offset.error());
  auto count = intFlag(cmd, "count", 1, kMaxPage);
  if (!count) return std::unexpected(count.error());
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);
  const bool all = cmd.getBool("all");
  const bool withContent = cmd.getBool("with-content");

  wechat::WeChatClient& client = *app::current()->WeChatClient;
  output::Array drafts;
  int64_t total = 0;
  int64_t next = *offset;
  // With --all, --count is still validated but ignored, and every request asks for the largest
  // page.
  int64_t pageSize = all ? kMaxPage : *count;
  bool emptyPage = false;
  // With a page size of 20, --offset 0 and a total of 45, the pages give next = 20, 40 and 45, and
  // the walk stops once next reaches the total. Without --all, exactly one page is fetched.
  do {
    auto page = wechat::listDrafts(client, next, pageSize, withContent);
    if (!page) return std::unexpected(mapDraftAdminError(page.error()));
    // The total is taken from the latest page, so the envelope reports WeChat's most recent count.
    total = page->TotalCount;
    for (const wechat::StoredDraft& d : page->Drafts) {
      output::Record entry;
      entry.emplace_back("media_id", d.MediaID);
      entry.emplace_back("title", d.Articles.empty() ? std::string() : d.Articles.front().Title);
      entry.emplace_back("update_time", d.UpdateTime);
      entry.emplace_back("articles", articlesValue(d.Articles, withContent));
      drafts.emplace_back(std::move(entry));
    }
    // The offset advances by the drafts actually returned, not by pageSize, so a short page skips
    // nothing.
    next += static_cast<int64_t>(page->Drafts.size());
    // An empty page ends the walk even when the total promises more, so
    // that drafts deleted meanwhile cannot keep it going.
    emptyPage = page->Drafts.empty();
  } while (!emptyPage && all && next < total &&
           static_cast<int64_t>(drafts.size()) < kMaxListed);

  output::Array warnings;
  const auto listed = static_cast<int64_t>(drafts.size());
  // A short list without --all is normal and gets no warning. If --offset 100 is asked of an
  // account holding 30 drafts, the page is empty but next is not below the total, so there is
  // still no warning.
  if (emptyPage && next < total) {
    // WeChat's count and its pages disagree (drafts deleted during the walk,
    // or a count that lags): say so rather than pass a short list as whole.
    warnings.emplace_back(base::format(
        "listed %lld drafts but WeChat counts %lld: the page at offset %lld came back empty",
        static_cast<long long>(listed), static_cast<long long>(total),
        static_cast<long long>(next)));
  } else if (all && listed >= kMaxListed && next < total) {
    // The suggested --offset is the resume point where this walk ended.
    warnings.emplace_back(base::format(
        "the list is cut at %lld drafts; the account holds %lld; list the rest with --all "
        "--offset %lld",
        static_cast<long long>(listed), static_cast<long long>(total),
        static_cast<long long>(next)));
  }

  // offset echoes the requested start, not where the walk ended; item_count is how many drafts
  // this run listed.
  output::Map data;
  data["total_count"] = total;
  data["offset"] = *offset;
  data["item_count"] = listed;
  data["drafts"] = std::move(drafts);
  data["warnings"] = std::move(warnings);
  return succeed(std::move(data));
}

Result runGet(Command&, const std::vector<std::string>& args) {
  auto mediaID = mediaIDArg(args);
  if (!mediaID) return std::unexpected(mediaID.error());
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);
  auto articles = wechat::getDraft(*app::current()->WeChatClient, *mediaID);
  if (!articles) return std::unexpected(mapDraftAdminError(articles.error()));
  output::Map data;
  data["media_id"] = *mediaID;
  data["articles"] = articlesValue(*articles, true);
  return succeed(std::move(data));
}

// The cheap local checks run before the credentials check, and the article file is read only after
// all of them pass.
Result runUpdate(Command& cmd, const std::vector<std::string>& args) {
  auto mediaID = mediaIDArg(args);
  if (!mediaID) return std::unexpected(mediaID.error());
  if (auto mistake = articleSourceMistake(cmd)) return std::unexpected(*mistake);
  // With no non-blank --title and neither --markdown-file nor --stdin (an HTML file), nothing else
  // can supply a title. It fails early with the same INVALID_INPUT that the service's own
  // missing-title error maps to.
  if (base::trimSpace(cmd.getString("title")).empty() && cmd.getString("markdown-file").empty() &&
      !cmd.getBool("stdin")) {
    return std::unexpected(mapDraftError(wechat::ErrTitleRequired));
  }
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);

  auto article = readDraftArticleInput(cmd);
  if (!article) return std::unexpected(article.error());
  wechat::CreateDraftInput& input = article->input;
  // The service receives the stored draft's ID together with the article, and the dry-run switch
  // comes from the flag.
  input.UpdateMediaID = *mediaID;
  input.DryRun = cmd.getBool("dry-run");
  reportProgress(cmd, input);

  app::Container& c = *app::current();
  auto draft = c.DraftService->CreateDraft(input);
  // A missing title is INVALID_INPUT. Every other failure goes through mapDraftAdminError, so an
  // unknown ID gets the draft hint.
  if (!draft) {
    if (draft.error().is(wechat::ErrTitleRequired))
      return std::unexpected(mapDraftError(draft.error()));
    return std::unexpected(mapDraftAdminError(draft.error()));
  }
  output::Map data = draftReport(*draft, *article);
  // On a dry run, media_id is set to the ID named on the command line.
  if (draft->DryRun) data["media_id"] = *mediaID;
  data["updated"] = draft->Updated;
  return succeed(std::move(data));
}

Result runDelete(Command& cmd, const std::vector<std::string>& args) {
  auto mediaID = mediaIDArg(args);
  if (!mediaID) return std::unexpected(mediaID.error());
  // Deleting cannot be undone: a person at a terminal confirms with --yes;
  // a script or agent (stdin not a terminal) has decided already.
  if (!cmd.getBool("yes") && isatty(cmd.inFd()) == 1) {
    output::Map details;
    details["hint"] = "删除草稿不可撤销；确认后加 --yes 重新运行。";
    return std::unexpected(
        output::New(output::kInvalidInput, "deleting a draft cannot be undone: confirm with --yes")
            .WithDetails(std::move(details)));
  }
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);
  auto deleted = wechat::deleteDraft(*app::current()->WeChatClient, *mediaID);
  if (!deleted) return std::unexpected(mapDraftAdminError(deleted.error()));
  output::Map data;
  data["media_id"] = *mediaID;
  data["deleted"] = true;
  return succeed(std::move(data));
}

}  // namespace

// Starts from the general mapping and swaps in the draft hint only for API code 40007. A check
// error anywhere in the chain keeps the general mapping.
output::AppError mapDraftAdminError(const base::Error& err) {
  output::AppError mapped = mapWeChatError(err);
  const auto* api = err.find<wechat::APIError>();
  if (api == nullptr || api->ErrCode() != 40007 || err.find<wechat::CheckError>()) return mapped;
  return apiErrorWithHint(err, kUnknownDraftHint);
}

// --offset and --count are string flags parsed by intFlag, so a range error names the flag.
std::unique_ptr<Command> newWeChatDraftListCmd() {
  auto cmd = std::make_unique<Command>("list", "列出公众号草稿（media_id、标题、更新时间）");
  cmd->setArgs(NoArgs());
  FlagSet& f = cmd->flags();
  f.addString("offset", 0, "0", "从第几篇草稿开始（0 起）");
  f.addString("count", 0, "20", "每页数量（1–20）");
  f.addBool("all", 0, false, "自动翻页列出全部草稿");
  f.addBool("with-content", 0, false, "同时返回正文 HTML");
  cmd->setRun(runList);
  return cmd;
}

std::unique_ptr<Command> newWeChatDraftGetCmd() {
  auto cmd = std::make_unique<Command>("get MEDIA_ID", "读取一篇草稿的全部文章（含正文）");
  cmd->setArgs(ExactArgs(1));
  cmd->setRun(runGet);
  return cmd;
}

// Shares addArticleFlags with draft create, so both accept the same article sources.
std::unique_ptr<Command> newWeChatDraftUpdateCmd() {
  auto cmd =
      std::make_unique<Command>("update MEDIA_ID", "用 Markdown 或 HTML 文件原地更新已有草稿");
  cmd->setArgs(ExactArgs(1));
  addArticleFlags(cmd->flags());
  cmd->setRun(runUpdate);
  return cmd;
}

std::unique_ptr<Command> newWeChatDraftDeleteCmd() {
  auto cmd =
      std::make_unique<Command>("delete MEDIA_ID", "删除草稿（不可撤销，终端下需 --yes 确认）");
  cmd->setArgs(ExactArgs(1));
  // -y is the short form.
  cmd->flags().addBool("yes", 'y', false, "确认删除");
  cmd->setRun(runDelete);
  return cmd;
}

}  // namespace quillo::cli
