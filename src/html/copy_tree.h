// Copies gumbo's tree into a FragmentDoc we own and can edit.
#pragma once

#include <gumbo.h>

#include "html/fragment.h"
#include "html/noscript_text.h"

namespace quillo::html {

// Appends the children of `output`'s root to `doc`'s root, without
// recursion. `noscript`, when given, holds the text of the noscript elements
// cut out of `source`, the text that was parsed.
void copyGumboTree(const GumboOutput& output, const NoscriptText* noscript, const char* source,
                   FragmentDoc& doc);

}  // namespace quillo::html
