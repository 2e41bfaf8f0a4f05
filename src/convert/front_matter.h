// The metadata block that blogs and note apps put at the top of an article:
// YAML between two `---` lines. It is read, checked and taken off the body
// before the article is converted, so it never renders as a rule and a
// heading.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/node.h"

namespace quillo::convert {

// The keys the program acts on; every key as written, unknown ones included,
// stays in `All` for callers to report.
struct FrontMatter {
  std::optional<std::string> Title;
  std::optional<std::string> Author;
  std::optional<std::string> Digest;
  std::optional<std::string> Cover;         // a path relative to the article, or a URL
  std::optional<std::string> CoverMediaID;  // key cover_media_id
  std::optional<std::string> SourceURL;     // key source_url
  std::optional<std::string> Theme;
  std::optional<std::string> CodeTheme;  // key code_theme
  std::optional<bool> Footnotes;
  std::optional<bool> Captions;
  std::optional<bool> LineNumbers;  // key line_numbers
  std::optional<bool> Containers;
  std::optional<bool> DarkMode;  // key darkmode
  config::Node All = config::Node::Mapping{};
};

struct SplitArticle {
  bool HasFrontMatter = false;
  FrontMatter Meta;
  std::string Body;  // the article without its front matter (and without a leading BOM)
};

// The kind of every front matter failure; callers answer it as invalid input.
extern const base::Error ErrInvalidFrontMatter;

// Splits `markdown` into its front matter and body. Front matter starts when
// the first line (after an optional UTF-8 byte-order mark) is `---` and the
// next line is not blank, and ends at the next line that is `---` or `...`.
// A `---` followed by a blank line stays a thematic break. A block that is
// not closed, YAML that does not parse, a value that is not a mapping and a
// known key of the wrong type are errors of kind ErrInvalidFrontMatter,
// with line and column in the article where known.
std::expected<SplitArticle, base::Error> splitFrontMatter(std::string_view markdown);

}  // namespace quillo::convert
