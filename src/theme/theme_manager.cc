// The theme catalogue: override directories first (the last one wins), then
// the themes built into the program.
#include <dirent.h>

#include <algorithm>
#include <set>

#include "base/file.h"
#include "theme/embedded_themes.h"
#include "theme/theme.h"

namespace quillo::theme {

const base::Error ErrThemeNotFound = base::newError("theme not found");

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
  const std::string file = name + ".yaml";
  // A NUL would cut the path short and name some other file.
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(base::makeError<ThemeNotFoundError>(name));
  }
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
      if (file.size() > 5 && file.ends_with(".yaml"))
        names.emplace(file.substr(0, file.size() - 5));
    }
    closedir(d);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace quillo::theme
