// The built-in theme files, compiled into the program at build time.
#pragma once

#include <span>
#include <string_view>

namespace quillo::theme {

struct EmbeddedFile {
  std::string_view name;     // file name without ".yaml", which is the theme name
  std::string_view content;  // the file's bytes
};

// Sorted by name.
std::span<const EmbeddedFile> embeddedThemeFiles();

}  // namespace quillo::theme
