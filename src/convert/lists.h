// The list stage: every bulleted and numbered list is rebuilt as nested
// `section` and `span` elements with inline flex styles, because the WeChat
// editor renders list markup unreliably. The bullet or number becomes text
// in a coloured span.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

// Rebuilds every `ul` (first) and then every `ol` below the root. Items are
// the `li` element children; anything else inside a list is dropped. Numbers
// start at 1 for every list; `start`, `reversed` and `value` have no effect.
void convertListsToSections(html::FragmentDoc& doc, const theme::Theme& theme);

// Whether `n` is the marker span of an item this stage built (the bullet or
// the number): text that only the layout shows, which a digest leaves out.
bool isListMarker(const html::Node* n);

}  // namespace quillo::convert
