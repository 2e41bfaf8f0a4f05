// A window bar above code blocks: three dots and the block's language, as a
// code editor's window shows them, drawn with plain sections and spans in
// inline styles that the WeChat editor keeps (no pseudo-elements, classes or
// absolute positions).
#pragma once

#include "html/fragment.h"

namespace quillo::convert {

// Wraps every code block (`pre`, a diagram's or formula's card aside) in a
// card that takes the block's outer margin, rounded corners and background,
// with a bar first: the dots, and the language its fence named
// (`data-lang`) on the right in the block's text colour. The block keeps its
// padding and scrolling and loses its own margin and rounding. Run after
// the code colours, so that the bar has the block's final colours, and its
// dark-mode attributes where the block has them.
void addCodeWindows(html::FragmentDoc& doc);

// Whether `n` is a bar addCodeWindows put above a block.
bool isCodeWindowBar(const html::Node* n);

}  // namespace quillo::convert
