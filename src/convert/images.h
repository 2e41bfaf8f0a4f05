// The image stage: fits every image to the column with an inline style and
// lists the image sources, which the draft service later uploads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/fragment.h"

namespace quillo::convert {

inline constexpr std::string_view kDefaultImageStyle =
    "max-width: 100%; height: auto; display: block; margin: 24px auto";

// Styles every `img` below the root whose style does not mention "max-width"
// (an existing style is kept and the default appended after "; ") and returns
// the non-empty `src` values in document order, duplicates kept.
std::vector<std::string> processImages(html::FragmentDoc& doc);

}  // namespace quillo::convert
