// A formula that keeps MathJax busy: an n × n array takes it about a minute
// and gigabytes at n = 300, a second or so at n = 100.
#pragma once

#include <string>

namespace quillo::testing {

inline std::string bigArray(int n) {
  std::string tex = "\\begin{array}{" + std::string(static_cast<size_t>(n), 'c') + "}";
  for (int row = 0; row < n; ++row) {
    for (int column = 0; column < n; ++column) tex += column == 0 ? "x" : "&x";
    tex += "\\\\";
  }
  return tex + "\\end{array}";
}

}  // namespace quillo::testing
