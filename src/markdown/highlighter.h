// Syntax highlighting of fenced code through KSyntaxHighlighting with its
// "GitHub Light" theme, which is our "github" colour scheme. Styles are
// written inline; the theme's background colour is never written.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillo::markdown {

class Highlighter {
 public:
  Highlighter();
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  // Appends the highlighted lines of `code` to `out`, one
  // <span style="display:flex;"><span>…</span></span> per source line, and
  // returns true. Returns false and writes nothing when no lexer knows
  // `language` (looked up by name ignoring case, then as a file extension or
  // file name, then through a few common aliases).
  bool highlight(std::string_view language, std::string_view code, std::string& out);

 private:
  struct State;
  // Loading the syntax definitions costs tens of milliseconds, so it waits
  // until the first block that names a language.
  std::unique_ptr<State> state_;
};

// The token colours of the "github" scheme (as the highlighter writes them,
// "#rgb" or "#rrggbb") mapped to the colours KSyntaxHighlighting's
// "GitHub Dark" gives the same kinds of token, for code on a dark background.
const std::unordered_map<std::string, std::string>& darkSchemeColors();

}  // namespace quillo::markdown
