// Our HTML writer over the cmark-gfm syntax tree. It follows the reference
// renderer's forms except where the article HTML needs its own: HTML rather
// than XHTML void elements, a `br` and a line feed for every soft break (when
// hard wraps are on), table alignment as a style attribute, no heading ids,
// and fenced code through the highlighter (see code_block.h).
#pragma once

#include <string>

#include "markdown/highlighter.h"

struct cmark_node;

namespace quillo::markdown {

struct WriterOptions {
  // Soft line breaks become "<br>\n"; otherwise they stay a line feed.
  bool hardWraps = true;
};

// Renders the document `root` to HTML. Walks the tree without recursion, so
// deeply nested input cannot exhaust the stack.
std::string writeHTML(cmark_node* root, const WriterOptions& options, Highlighter& highlighter);

}  // namespace quillo::markdown
