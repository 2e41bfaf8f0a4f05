// The Markdown writer's markup built straight into a fragment tree, without
// writing HTML text and parsing it again. Markup made from Markdown is well
// nested and needs none of the HTML parser's repairs, so the tree is the one
// the parser would build from the text: same elements, attributes in the
// same order, text as the parser decodes it.
#pragma once

#include <optional>

#include "html/fragment.h"
#include "markdown/highlighter.h"
#include "markdown/html_writer.h"

struct cmark_node;

namespace quillo::markdown {

// Deeper markup goes through the HTML parser, which refuses the deepest.
inline constexpr size_t kMaxDirectDepth = 1000;

// The tree of `root`'s markup, or nothing where only the HTML parser can
// tell what the text means: raw HTML, a link inside a link, nesting deeper
// than kMaxDirectDepth, or markup outside the small forms this program's
// own fragments take. Walks without recursion.
std::optional<html::FragmentDoc> writeFragment(cmark_node* root, const WriterOptions& options,
                                               Highlighter& highlighter);

}  // namespace quillo::markdown
