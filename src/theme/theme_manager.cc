// The theme catalogue: override directories first (the last one wins), then
// the themes built into the program.
#include <dirent.h>

#include <algorithm>
#include <set>

#include "base/file.h"
#include "base/utf8.h"
#include "theme/embedded_themes.h"
#include "theme/theme.h"

namespace quillo::theme {

const base::Error ErrThemeNotFound = base::newError("theme not found");
const base::Error ErrInvalidThemeName =
    base::newError("a theme name has only letters, digits, \"-\" and \"_\"");

bool validThemeName(std::string_view name) {
  constexpr size_t kMaxNameBytes = 128;
  if (name.empty() || name.size() > kMaxNameBytes || !base::isValidUtf8(name)) return false;
  for (unsigned char c : name) {
    // Bytes of multi-byte characters are all >= 0x80 and can never spell
    // "/" or "." or NUL, so a path cannot be built from them.
    if (c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
        c == '-' || c == '_')
      continue;
    return false;
  }
  return true;
}

ThemeNotFoundError::ThemeNotFoundError(std::string name)
    : base::ErrorObject("theme not found: " + name, ErrThemeNotFound), Name(std::move(name)) {}

namespace {

std::string joinPath(const std::string& dir, std::string_view file) {
  if (dir.empty()) return std::string(file);
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += file;
  return path;
}

const EmbeddedFile* builtIn(std::string_view name) {
  for (const EmbeddedFile& f : embeddedThemeFiles()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace

std::expected<ThemeSource, base::Error> ThemeManager::Find(std::string_view requested) const {
  const std::string name = requested.empty() ? "default" : std::string(requested);
  // The name becomes part of a path: "../config" would load the user's
  // configuration, secret included, as a theme and print it.
  if (!validThemeName(name)) {
    return std::unexpected(base::withCause(
        "invalid theme name " + base::quote(name) + ": " + ErrInvalidThemeName.text(),
        ErrInvalidThemeName));
  }
  const std::string file = name + ".yaml";
  for (auto dir = overrideDirs_.rbegin(); dir != overrideDirs_.rend(); ++dir) {
    // Any read failure (missing, unreadable, a directory) means "not here".
    std::string path = joinPath(*dir, file);
    auto bytes = base::readFile(path);
    if (bytes) return ThemeSource{name, std::move(path), std::move(*bytes)};
  }
  if (const EmbeddedFile* f = builtIn(name)) {
    return ThemeSource{name, "", std::string(f->content)};
  }
  return std::unexpected(base::makeError<ThemeNotFoundError>(name));
}

std::expected<Theme, base::Error> ThemeManager::Load(std::string_view name) const {
  auto source = Find(name);
  if (!source) return std::unexpected(source.error());
  return parseTheme(source->Bytes);
}

std::vector<std::string> ThemeManager::List() const {
  std::set<std::string> names;
  for (const EmbeddedFile& f : embeddedThemeFiles()) names.emplace(f.name);
  for (const std::string& dir : overrideDirs_) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) continue;
    while (const dirent* entry = readdir(d)) {
      std::string_view file = entry->d_name;
      if (!file.ends_with(".yaml")) continue;
      std::string_view name = file.substr(0, file.size() - 5);
      if (validThemeName(name)) names.emplace(name);
    }
    closedir(d);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace quillo::theme
