// What `wechat convert` and `wechat preview` share: the article's front
// matter read and taken off, and the conversion input filled in with flags
// over front matter over configuration.
#pragma once

#include <expected>
#include <string>

#include "app/container.h"
#include "cli/command.h"
#include "convert/converter.h"
#include "convert/front_matter.h"
#include "output/app_error.h"
#include "output/value.h"

namespace quillo::cli {

struct ArticleInput {
  convert::ConvertInput Convert;
  convert::FrontMatter Meta;
};

// The flags of the conversion switches that readArticleInput reads, shared
// by the commands that convert an article.
void addArticleSwitchFlags(FlagSet& flags);

// Splits off the front matter (INVALID_INPUT with its line and column when it
// is broken) and fills in the theme (--theme, else front matter `theme`, else
// the configured default) and the switches: a --no-* flag turns its stage
// off, else the front matter's value counts, else the stage is on. A command
// without one of the --no-* flags leaves that stage on.
std::expected<ArticleInput, output::AppError> readArticleInput(const Command& cmd,
                                                               std::string markdown,
                                                               const app::Container& container);

// The title and digest a result reports: the front matter's when it gives
// them, else the converter's.
void applyFrontMatterText(const convert::FrontMatter& meta, convert::ConvertResult& result);

// The drawings a `pictures` value (flag, front matter or configuration)
// names; empty is none. Anything else is INVALID_INPUT.
std::expected<convert::PictureKinds, output::AppError> pictureKinds(const std::string& value);

// INVALID_INPUT for a front matter that cannot be used, with `line`,
// `column` (when known) and `key` (when it is about one) in the details, so
// that an agent can point at the place without reading the message.
output::AppError frontMatterFailure(const base::Error& err);

// Every key the front matter held, unknown ones included, for `data.meta`.
output::Value frontMatterValue(const convert::FrontMatter& meta);

}  // namespace quillo::cli
