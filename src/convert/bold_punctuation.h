// Moves CJK punctuation that ends a bold text out of it: the WeChat editor
// renders a bold full-width comma or full stop noticeably heavier.
#pragma once

#include "html/fragment.h"

namespace quillo::convert {

// For every `strong` element without attributes whose last child is text
// ending in a run of the marks ，。！？；：、, the run moves out to just after
// the element (joining the text that follows it). Bold text that ends in an
// element, and bold elements with attributes, are left alone.
void fixCJKBoldPunctuation(html::FragmentDoc& doc);

}  // namespace quillo::convert
