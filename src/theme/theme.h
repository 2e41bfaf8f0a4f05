// Themes: the YAML theme file format, the in-memory Theme with its palette
// lookups, and the catalogue that finds a theme by name in the override
// directories and among the built-in themes.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace quillo::theme {

class PaletteValue;
// A palette: text keys to YAML values. Only text values act as colours.
using Palette = std::map<std::string, PaletteValue, std::less<>>;

// One palette entry as the theme file gave it. Values are not validated when
// a file is read; a lookup simply ignores entries that are not text.
class PaletteValue {
 public:
  using Kind = yaml::Kind;

  PaletteValue() = default;
  PaletteValue(Kind kind, std::string scalar) : kind_(kind), scalar_(std::move(scalar)) {}
  static PaletteValue text(std::string s) { return PaletteValue(Kind::kText, std::move(s)); }
  // A mapping; `entries` is null when some key was not text.
  static PaletteValue mapping(std::shared_ptr<const Palette> entries);

  Kind kind() const { return kind_; }
  // The value when it is text (possibly empty), else nullptr.
  const std::string* asText() const { return kind_ == Kind::kText ? &scalar_ : nullptr; }
  // The entries when this is a mapping whose keys are all text, else nullptr.
  const Palette* asPalette() const { return mapping_.get(); }

 private:
  Kind kind_ = Kind::kNull;
  std::string scalar_;
  std::shared_ptr<const Palette> mapping_;
};

// The text value of `key` in `palette` (possibly empty), or nullptr when the
// key is absent or its value is not text.
const std::string* paletteText(const Palette& palette, std::string_view key);

struct Theme {
  std::string Name;
  std::string Description;
  std::string BaseCSS;
  Palette Colors;                      // never absent after loading; maybe empty
  std::optional<Palette> TopDarkmode;  // the top-level `darkmode`, when the file has one
  bool CSSRandomize = false;
  bool AIGCFooter = false;
  // The code palette (a KSyntaxHighlighting colour theme, "Dracula"), empty
  // for the stylesheet's own code colours; and whether code blocks get line
  // numbers.
  std::string CodeTheme;
  bool CodeLineNumbers = false;
  // Whether code blocks get a window bar (three dots and the language).
  bool CodeWindow = false;

  // The palette text for `key`; `fallback` when it is absent, not text or empty.
  std::string Color(std::string_view key, std::string_view fallback) const;
  // The dark palette: `darkmode` under Colors when that is a mapping with
  // text keys, else TopDarkmode; nullptr when the theme has none.
  const Palette* Darkmode() const;
};

// Decodes one theme file. Errors: "parse theme yaml: <reader's message>" for
// text that is not YAML or a field of the wrong kind; "theme missing required
// field: name" when `name` is absent or empty.
std::expected<Theme, base::Error> parseTheme(std::string_view bytes);

// The shared error value for a theme that does not exist ("theme not found").
// Recognise it through any wrapping with err.is(ErrThemeNotFound).
extern const base::Error ErrThemeNotFound;

// The record of a failed lookup: "theme not found: <name>". Its cause is
// ErrThemeNotFound, so the kind test sees it; the name stays readable with
// err.find<ThemeNotFoundError>().
class ThemeNotFoundError : public base::ErrorObject {
 public:
  explicit ThemeNotFoundError(std::string name);
  const std::string Name;
};

// The shared error value for a name that cannot be a theme's: only letters,
// digits, "-" and "_" name a theme, so that no name reaches a file outside
// the theme folders. Recognise it with err.is(ErrInvalidThemeName).
extern const base::Error ErrInvalidThemeName;

// True when `name` is a plain theme name: ASCII letters and digits, "-",
// "_" and any non-ASCII letter of valid UTF-8, at most 128 bytes.
bool validThemeName(std::string_view name);

// Where a theme's file was found and its bytes, before parsing.
struct ThemeSource {
  std::string Name;   // the name it was looked up by
  std::string Path;   // the override file, or empty for a built-in theme
  std::string Bytes;  // the file's text

  bool builtIn() const { return Path.empty(); }
};

// The catalogue. `overrideDirs` are searched from the last to the first,
// then the built-in themes; nothing is cached.
class ThemeManager {
 public:
  explicit ThemeManager(std::vector<std::string> overrideDirs)
      : overrideDirs_(std::move(overrideDirs)) {}

  // The theme `name` ("default" when empty): the first override file
  // <dir>/<name>.yaml that can be read decides, success or parse failure;
  // then the built-in theme; else a ThemeNotFoundError. A name that is not
  // a plain name fails with ErrInvalidThemeName before any file is opened.
  std::expected<Theme, base::Error> Load(std::string_view name) const;

  // The file Load would parse for `name`, found by the same search; a
  // ThemeNotFoundError when there is none.
  std::expected<ThemeSource, base::Error> Find(std::string_view name) const;

  // Built-in names and the names of the *.yaml files in the override
  // directories whose names are valid theme names, sorted, each once.
  std::vector<std::string> List() const;

  const std::vector<std::string>& overrideDirs() const { return overrideDirs_; }

 private:
  std::vector<std::string> overrideDirs_;
};

inline ThemeManager NewThemeManager(std::vector<std::string> overrideDirs) {
  return ThemeManager(std::move(overrideDirs));
}

}  // namespace quillo::theme
