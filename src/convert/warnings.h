// Texts of the non-fatal problems a conversion reports in its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::convert {

// A theme style sheet that does not parse: the article goes on without the
// theme's styles.
inline std::string themeCSSParseWarning(const base::Error& err) {
  return "theme css parse: " + err.text();
}

// NUL bytes in the article, each shown as U+FFFD.
inline std::string nulBytesWarning(size_t count) {
  return "the article holds " + std::to_string(count) +
         " NUL byte(s), each shown as U+FFFD: the file may be damaged";
}

// A Markdown extension ("table" or "autolink") left off because this document
// would make it too slow: its syntax stays plain text.
inline std::string markdownExtensionSkippedWarning(std::string_view extension) {
  if (extension == "table") {
    return "markdown tables off: the table rows are too wide to parse in time, so they stay "
           "plain text";
  }
  return "markdown autolinks off: the bare web and e-mail addresses are too many to link in time, "
         "so they stay plain text";
}

}  // namespace quillo::convert
