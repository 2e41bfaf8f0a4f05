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
  std::optional<bool> CodeWindow;   // key code_window
  std::optional<bool> Containers;
  std::optional<bool> DarkMode;  // key darkmode
  std::optional<bool> Math;      // key math
  std::optional<bool> Diagrams;
  std::optional<std::string> Pictures;  // key pictures: formulas, diagrams, all or none
  config::Node All = config::Node::Mapping{};
};

struct SplitArticle {
  bool HasFrontMatter = false;
  FrontMatter Meta;
  std::string Body;  // the article without its front matter (and without a leading BOM)
  int BodyLine = 1;  // the line of the article `Body` starts on
};

// The kind of every front matter failure; callers answer it as invalid input.
extern const base::Error ErrInvalidFrontMatter;

// Every front matter failure, with where it stands in the article. Text:
// "front matter: line <l>[, column <c>]: <what>"; the cause is
// ErrInvalidFrontMatter.
class FrontMatterError : public base::ErrorObject {
 public:
  FrontMatterError(int line, int column, std::string key, const std::string& what);

  int Line() const { return line_; }      // counted from 1 in the article
  int Column() const { return column_; }  // 0 when only the line is known
  // The key the failure is about ("title"), empty when it is about the block.
  const std::string& Key() const { return key_; }

 private:
  int line_;
  int column_;
  std::string key_;
};

// Splits `markdown` into its front matter and body. Front matter starts when
// the first line (after an optional UTF-8 byte-order mark) is `---` and the
// next line is not blank, and ends at the next line that is `---` or `...`.
// A `---` followed by a blank line stays a thematic break. A block that is
// not closed (line 1), YAML that does not parse (the reader's line and
// column), a value that is not a mapping (its line) and a known key of the
// wrong type (the key's line and column, and the key) are FrontMatterErrors.
std::expected<SplitArticle, base::Error> splitFrontMatter(std::string_view markdown);

}  // namespace quillo::convert
