// The helpers of `quillo wechat draft create` shared by the commands that
// send an article (create, update) and reached by tests.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "config/node.h"
#include "output/app_error.h"
#include "output/value.h"
#include "wechat/draft_service.h"

namespace quillo::cli {

// The first text that is not empty once surrounding white space is removed,
// returned as it was; empty when there is none.
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

// Absent when the run's configuration can authenticate (an access token, or
// both app ID and app secret), else WECHAT_AUTH_ERROR with details that say
// where credentials go.
std::optional<output::AppError> checkWeChatCredentials();

// The envelope error for a failure of the draft service, by the first error
// kind found in its chain: auth, network, file, check (INVALID_INPUT with
// the problems as details), WeChat API, anything else.
output::AppError mapWeChatError(const base::Error& err);

// One article as the flags, its front matter and the configuration give it,
// flags first.
struct DraftArticleInput {
  wechat::CreateDraftInput input;
  bool hasFrontMatter = false;
  config::Node meta;        // every front matter key as written
  std::string titleSource;  // "flag" or "front_matter"; empty: the heading decides
  std::vector<std::string> warnings;  // about the input, before the draft's own
};

// Absent when the flags name exactly one article source (a Markdown file,
// an HTML file or standard input), else INVALID_INPUT.
std::optional<output::AppError> articleSourceMistake(const Command& cmd);

// The article flags shared by the commands that send one.
void addArticleFlags(FlagSet& flags);

// Reads the article file named by the flags and merges flags, front matter
// and configuration. A front matter that does not parse is INVALID_INPUT.
std::expected<DraftArticleInput, output::AppError> readDraftArticleInput(Command& cmd);

// The envelope data of a sent (or dry-run) article.
output::Map draftReport(const wechat::CreateDraftResult& draft, const DraftArticleInput& article);

// Progress is for a person watching; an agent reading the envelope gets
// it only when it asks with --verbose.
void reportProgress(Command& cmd, wechat::CreateDraftInput& input);

// WECHAT_API_ERROR for a WeChat answer whose advice the caller knows better
// than the code's general hint: `hint` goes into details.hint and replaces
// the general one in the message, so the two never disagree.
output::AppError apiErrorWithHint(const base::Error& err, std::string hint);

// mapWeChatError, with a missing title answered as INVALID_INPUT.
output::AppError mapDraftError(const base::Error& err);

// mapWeChatError for calls naming a stored draft: an unknown media ID gets
// a hint about drafts rather than covers.
output::AppError mapDraftAdminError(const base::Error& err);

}  // namespace quillo::cli
