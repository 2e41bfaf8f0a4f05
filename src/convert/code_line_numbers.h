// Line numbers for highlighted code blocks: a gutter beside each line that a
// reader sees but does not copy with the code.
#pragma once

#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

// For every `pre` whose lines are the highlighter's flex rows (one
// <span style="display:flex;"> child per source line), puts a number span at
// the start of each row: right-aligned in a column as wide as the largest
// number, in a muted grey that the code colour stage later fits to the
// block, and not selectable, so that copying the block copies the code
// alone. Blocks without such rows are left as they are.
void numberCodeLines(html::FragmentDoc& doc, const theme::Theme& theme);

// Whether `n` is a number span numberCodeLines put at the start of a row.
bool isLineNumber(const html::Node* n);

}  // namespace quillo::convert
