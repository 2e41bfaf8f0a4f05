// Cutting a text at every separator. Each piece is a view into the text, so
// the text must outlive them.
#pragma once

#include <string_view>
#include <vector>

namespace quillo::base {

// The pieces between the separators, in order: "a.b" gives "a" and "b", a
// separator at the end gives a last empty piece, and an empty text one empty
// piece.
inline std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace quillo::base
