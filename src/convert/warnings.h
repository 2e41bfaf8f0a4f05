// Texts of the non-fatal problems a conversion reports in its result.
#pragma once

#include <string>

#include "base/error.h"

namespace quillo::convert {

// A theme style sheet that does not parse: the article goes on without the
// theme's styles.
inline std::string themeCSSParseWarning(const base::Error& err) {
  return "theme css parse: " + err.text();
}

}  // namespace quillo::convert
