// The theme gallery: one page that shows the same sample article in every
// theme, light and dark side by side, so that a writer chooses by looking.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/converter.h"

namespace quillo::cli {

// The page for the themes `names`, in that order: each theme's conversion of
// the sample article in a 375 px column, once as WeChat shows it and once in
// its dark view (the dark-mode colour attributes applied by a small script
// in the page). A theme that fails to convert shows its error instead.
std::string themeGalleryPage(const convert::MarkdownConverter& converter,
                             const std::vector<std::string>& names);

}  // namespace quillo::cli
