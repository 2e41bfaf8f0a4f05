// The conversion pipeline: one Markdown article in, WeChat-ready HTML out,
// with its title, digest, image list and warnings.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/input.h"

namespace quillo::convert {

class MarkdownConverter {
 public:
  virtual ~MarkdownConverter() = default;
  // Runs the whole pipeline. A failure is the failing stage's own error,
  // unchanged; no partial result comes with it. Keeps nothing between calls
  // but the themes it has loaded.
  virtual std::expected<ConvertResult, base::Error> Convert(const ConvertInput& input) const = 0;
};

// The converter of a run: a theme catalogue over `themeOverrideDirs` (later
// entries win) and the Markdown renderer, both built once; each theme is
// loaded and its stylesheet parsed once per converter. Cannot fail.
std::unique_ptr<MarkdownConverter> NewConverter(std::vector<std::string> themeOverrideDirs);

}  // namespace quillo::convert
