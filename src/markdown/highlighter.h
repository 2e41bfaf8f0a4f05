// Syntax highlighting of fenced code with the "github" colour scheme,
// through the highlighting module (highlight/engine.h), which is opened on
// the first block that names a language. Styles are written inline.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "highlight/engine.h"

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
  // file name, then through a few common aliases). Throws plugin::LoadError
  // when the highlighting module cannot be opened.
  bool highlight(std::string_view language, std::string_view code, std::string& out);

  // Highlighting costs far more than writing: a document written twice (a
  // tree first, then text where the tree cannot be built) highlights each
  // block once. record() keeps every answer from then on, replay() answers
  // the same calls again from what was kept, in order, and forget() drops it.
  void record();
  void replay();
  void forget();

 private:
  enum class Memo { kOff, kRecording, kReplaying };

  std::unique_ptr<highlight::Session> session_;
  Memo memo_ = Memo::kOff;
  std::vector<std::optional<std::string>> kept_;  // nothing for a language no lexer knows
  size_t next_ = 0;
};

// The token colours of the "github" scheme (as the highlighter writes them,
// "#rgb" or "#rrggbb") mapped to the colours KSyntaxHighlighting's
// "GitHub Dark" gives the same kinds of token, for code on a dark background.
// Throws plugin::LoadError when the highlighting module cannot be opened.
const std::unordered_map<std::string, std::string>& darkSchemeColors();

// KSyntaxHighlighting's colour theme named `name` (ignoring ASCII case) as a
// code palette, or nothing. Throws plugin::LoadError as above.
std::optional<highlight::CodePalette> codePalette(std::string_view name);

// Every code palette's name, sorted. Throws plugin::LoadError as above.
std::vector<std::string> codePaletteNames();

}  // namespace quillo::markdown
