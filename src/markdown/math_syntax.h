// TeX formulas in Markdown: `$…$` inline and `$$…$$` display, read by a
// cmark-gfm inline extension so that code spans, code blocks and raw HTML
// keep their dollar signs, and emphasis markers inside a formula stay TeX.
#pragma once

#include <string_view>

struct cmark_node;
struct cmark_syntax_extension;

namespace quillo::markdown {

// The extension, registered once; attach it to a parser to read formulas.
cmark_syntax_extension* mathSyntaxExtension();

// Forgets what earlier parses learned; called before each parse.
void forgetFormulaScans();

// True for the nodes the extension makes; `display` tells which kind. They
// are code nodes (CMARK_NODE_CODE) marked as the extension's, so that a
// table cell takes them: whatever reads code spans asks this first.
bool isFormulaNode(cmark_node* node, bool* display = nullptr);

// A formula node's TeX source, without its dollar signs.
std::string_view formulaSource(cmark_node* node);

// The article line the formula starts on (counted from 1).
int formulaLine(cmark_node* node);

}  // namespace quillo::markdown
