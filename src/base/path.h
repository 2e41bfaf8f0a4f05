// Lexical path helpers: cleaning, joining and the parent directory, done on
// the text alone so that they never touch the file system.
#pragma once

#include <string>
#include <string_view>

namespace quillo::base {

// The shortest equivalent path by lexical processing alone: repeated and
// trailing slashes, "." and resolvable ".." elements removed; ".." above the
// root is dropped, ".." at the start of a relative path kept; "" becomes ".".
std::string cleanPath(std::string_view path);

// `a` and `b` joined by one slash, then cleaned; an empty side adds nothing.
std::string joinPath(std::string_view a, std::string_view b);

// Everything but the last element, cleaned: "a/b" gives "a", "b" gives ".".
std::string dirName(std::string_view path);

// True when `path` can be examined (following symbolic links) and is not a
// directory; false on any failure to ask.
bool fileExists(const std::string& path);

}  // namespace quillo::base
