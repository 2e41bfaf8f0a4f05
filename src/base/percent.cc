/*
 * Turns %XX escapes into bytes in a single forward pass, copying everything else byte for byte.
 */
#include "base/percent.h"

#include "base/ascii.h"

namespace quillo::base {

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text, so a trailing "%" or "%4" is copied unchanged. A
    // decoded byte may be any value, NUL included.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexDigitValue(text[i + 1]);
      int lo = hexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace quillo::base
