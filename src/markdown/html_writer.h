// Our HTML writer over the cmark-gfm syntax tree. It follows the reference
// renderer's forms except where the article HTML needs its own: HTML rather
// than XHTML void elements, a `br` and a line feed for every soft break (when
// hard wraps are on), table alignment as a style attribute, no heading ids,
// and fenced code through the highlighter (see code_block.h).
#pragma once

#include <string>

#include "markdown/containers.h"
#include "markdown/highlighter.h"
#include "markdown/markup_sink.h"

struct cmark_node;

namespace quillo::markdown {

struct WriterOptions {
  // Soft line breaks become "<br>\n"; otherwise they stay a line feed.
  bool hardWraps = true;
  // Formula nodes (math_syntax.h) and ```math fences become formula
  // placeholders: elements carrying data-formula ("inline" or "display") and
  // data-formula-line, holding the TeX source as text.
  bool formulas = false;
  // A ```mermaid fence is written as its code block whose `pre` also carries
  // data-diagram-source (the fence's text) and data-diagram-line.
  bool diagrams = false;
  // The colours of the callout boxes GitHub alerts become.
  ContainerColors containers = {};
};

// Says the markup of the document `root` to `out`, stopping early if the
// sink stops. Walks the tree without recursion, so deeply nested input
// cannot exhaust the stack.
void writeMarkup(cmark_node* root, const WriterOptions& options, Highlighter& highlighter,
                 MarkupSink& out);

// The document `root` as HTML text.
std::string writeHTML(cmark_node* root, const WriterOptions& options, Highlighter& highlighter);

}  // namespace quillo::markdown
