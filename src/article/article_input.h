// The one way into a conversion. Whatever brings an article (a file or
// standard input, flags, an MCP tool's arguments, which arrive as the same
// flags), its front matter and the configuration are merged here, in one
// order: the caller's choice, else the front matter, else the
// configuration, else the built-in default.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "article/switches.h"
#include "config/config.h"
#include "convert/converter.h"
#include "markdown/front_matter.h"
#include "output/app_error.h"

namespace quillo::article {

// What the caller chose for this article.
struct Choices {
  std::string Theme;  // empty: not chosen; any other text counts, blanks included
  std::string Title;  // blank: not chosen
  std::map<std::string, SwitchValue, std::less<>> Switches;  // by key, only those chosen
};

struct Article {
  convert::ConvertInput Convert;  // the body, theme, every switch and the body's first line
  markdown::FrontMatter Meta;
  bool HasFrontMatter = false;
  std::string Title;        // as chosen or written, untrimmed; empty: the heading decides
  std::string TitleSource;  // "flag", "front_matter" or empty
};

// Splits off the front matter and merges. A front matter that cannot be
// used is INVALID_INPUT with its line, column and key in the details; a
// switch value that names nothing is INVALID_INPUT.
std::expected<Article, output::AppError> readArticle(std::string_view text, const Choices& choices,
                                                     const config::Config& config);

// INVALID_INPUT for a front matter failure, with `line`, `column` (when
// known) and `key` (when it is about one) in the details, so that an agent
// can point at the place without reading the message.
output::AppError frontMatterFailure(const base::Error& err);

}  // namespace quillo::article
