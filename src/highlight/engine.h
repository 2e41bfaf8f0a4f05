// The interface of the syntax highlighting module (quillo-highlight.so), the
// one part of the program that uses KSyntaxHighlighting and so Qt. The module
// exports kEngineFunction; the Markdown writer opens it on the first code
// block that names a language (markdown/highlighter.h). Programs that link
// the engine in (the fuzzing harnesses, the benchmarks) skip the module.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillo::highlight {

// Changes whenever these classes change, so that a module of another build
// is refused instead of called through a different layout.
inline constexpr int kInterfaceVersion = 2;

// How code text is written into the HTML. These are the Markdown writer's
// rules, handed in so that the module needs nothing of the program.
struct CodeText {
  // Appends `text` HTML-escaped.
  void (*escape)(std::string& out, std::string_view text);
  // How each UTF-16 unit of one line is written: 0 as it stands, n > 0 as n
  // no-break spaces.
  std::vector<int> (*spacing)(std::u16string_view line);
  std::string_view noBreakSpace;
  std::string_view lineBreak;
};

// One highlighter's state: the loaded syntax definitions and its caches.
class Session {
 public:
  virtual ~Session() = default;
  // Appends the highlighted lines of `code` to `out`, one
  // <span style="display:flex;"><span>…</span></span> per source line, and
  // returns true; false, writing nothing, when no lexer knows `language`.
  virtual bool highlight(std::string_view language, std::string_view code, std::string& out) = 0;
};

// A code palette: one of KSyntaxHighlighting's colour themes, as the code
// colour stage applies it to text highlighted with the "github" scheme.
struct CodePalette {
  std::string name;        // as KSyntaxHighlighting spells it
  std::string background;  // the editor background, "#rrggbb"
  std::string text;        // normal text
  // The "github" scheme's token colours mapped to this palette's colours
  // for the same kinds of token.
  std::unordered_map<std::string, std::string> tokens;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::unique_ptr<Session> newSession(const CodeText& text) = 0;
  // The "github" scheme's token colours mapped to the dark scheme's colours
  // for the same kinds of token.
  virtual std::unordered_map<std::string, std::string> darkSchemeColors() = 0;
  // The palette whose name matches `name` ignoring ASCII case, or nothing.
  virtual std::optional<CodePalette> codePalette(std::string_view name) = 0;
  // The names of every palette, sorted.
  virtual std::vector<std::string> codePaletteNames() = 0;
};

}  // namespace quillo::highlight

// The module's one export: its engine (owned by the module, living until the
// program ends), or null when `interfaceVersion` is not kInterfaceVersion.
// Declared weak so that a program without the engine linked in still links;
// there its address is null and the module file is opened instead.
#define QUILLO_HIGHLIGHT_ENGINE_FUNCTION "quillo_highlight_engine"
extern "C" __attribute__((weak)) quillo::highlight::Engine* quillo_highlight_engine(
    int interfaceVersion);
