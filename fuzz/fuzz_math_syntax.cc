// The formula syntax: Markdown parsed with and without the extension that
// reads `$…$` and `$$…$$`, as the renderer attaches it. What must hold:
//  - no formula the extension reads is dropped on the way into the tree
//    (a parent that refuses the node drops it silently; the leak check and
//    the comparison below both notice);
//  - code spans and code blocks are those of the parse without formulas,
//    when no formula holds a backtick (cmark remembers where it last saw a
//    run of backticks, so a scan that starts inside what became a formula
//    can change which later spans it finds, rightly or not);
//  - a formula is exactly the text between its dollar signs, so that text
//    appears in the article as written, an inline one neither starting nor
//    ending with a blank. Where the table extension turns "\|" into "|"
//    before inline parsing (table cells, as GFM has it, and the lines above
//    a header row, which it splits off into a paragraph of their own), it
//    appears in the article read the same way;
//  - the rest of the text is untouched: each formula written back as its
//    source gives the document the parse without formulas gives, whenever no
//    formula holds a character that means something to the inline parser.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "markdown/math_syntax.h"

namespace {

using quillo::markdown::formulaSource;
using quillo::markdown::isFormulaNode;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "formula syntax: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The renderer's options and extensions (autolink left out: it rewrites text
// after parsing, by rules of its own that do not concern formulas).
cmark_parser* newParser(bool formulas) {
  cmark_parser* parser =
      cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES);
  for (const char* name : {"strikethrough", "tasklist", "table"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  if (formulas) {
    quillo::markdown::forgetFormulaScans();
    cmark_parser_attach_syntax_extension(parser, quillo::markdown::mathSyntaxExtension());
  }
  return parser;
}

struct Parsed {
  cmark_parser* parser;
  cmark_node* root;
  ~Parsed() {
    cmark_node_free(root);
    cmark_parser_free(parser);
  }
};

void parse(Parsed& out, std::string_view markdown, bool formulas) {
  out.parser = newParser(formulas);
  cmark_parser_feed(out.parser, markdown.data(), markdown.size());
  out.root = cmark_parser_finish(out.parser);
}

std::vector<cmark_node*> nodes(cmark_node* root) {
  std::vector<cmark_node*> all;
  cmark_iter* iter = cmark_iter_new(root);
  for (cmark_event_type e; (e = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    if (e == CMARK_EVENT_ENTER) all.push_back(cmark_iter_get_node(iter));
  }
  cmark_iter_free(iter);
  return all;
}

std::vector<std::string> code(cmark_node* root) {
  std::vector<std::string> literals;
  for (cmark_node* n : nodes(root)) {
    cmark_node_type type = cmark_node_get_type(n);
    if ((type == CMARK_NODE_CODE && !isFormulaNode(n)) || type == CMARK_NODE_CODE_BLOCK) {
      literals.emplace_back(cmark_node_get_literal(n));
    }
  }
  return literals;
}

bool inTableCell(cmark_node* n) {
  for (cmark_node* p = cmark_node_parent(n); p != nullptr; p = cmark_node_parent(p)) {
    if (std::strcmp(cmark_node_get_type_string(p), "table_cell") == 0) return true;
  }
  return false;
}

// In the paragraph the table extension split off above a header row: it has
// no position of its own, and the table follows it.
bool aboveTableHeader(cmark_node* n) {
  cmark_node* p = cmark_node_parent(n);
  while (p != nullptr && cmark_node_get_type(p) != CMARK_NODE_PARAGRAPH) p = cmark_node_parent(p);
  if (p == nullptr || cmark_node_get_start_line(p) != 0) return false;
  cmark_node* next = cmark_node_next(p);
  return next != nullptr && std::strcmp(cmark_node_get_type_string(next), "table") == 0;
}

// The text with each "\|" read as "|", left to right, as the table
// extension reads it.
std::string unescapePipes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') ++i;
    out += text[i];
  }
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that could mean something to the inline parser, or break a line.
bool plainTeX(std::string_view tex) {
  return tex.find_first_of("\\`*_[]!<>&~$\n\r") == std::string_view::npos;
}

std::string html(const Parsed& parsed) {
  char* text = cmark_render_html(parsed.root, CMARK_OPT_UNSAFE,
                                 cmark_parser_get_syntax_extensions(parsed.parser));
  std::string out(text);
  free(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cmark_gfm_core_extensions_ensure_registered();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  Parsed with{}, without{};
  parse(with, markdown, true);
  parse(without, markdown, false);
  const std::vector<std::string> withCode = code(with.root);
  const std::vector<std::string> withoutCode = code(without.root);
  bool backticks = false;
  // NUL and invalid UTF-8 are replaced while parsing, so that a formula
  // would hold text the input spells otherwise; the checks of formulas
  // against the input need it as read.
  const bool asRead =
      markdown.find('\0') == std::string_view::npos && quillo::base::isValidUtf8(markdown);

  const std::string pipesUnescaped = unescapePipes(markdown);

  bool plain = true;
  for (cmark_node* n : nodes(with.root)) {
    bool display = false;
    if (!isFormulaNode(n, &display)) continue;
    const std::string tex(formulaSource(n));
    if (tex.empty()) fail("empty formula", markdown);
    if (!display && (isBlank(tex.front()) || isBlank(tex.back()))) fail("blank at an end", tex);
    const std::string fence = display ? "$$" : "$";
    const std::string_view written =
        inTableCell(n) || aboveTableHeader(n) ? std::string_view(pipesUnescaped) : markdown;
    if (asRead && tex.find('\n') == std::string::npos &&
        written.find(fence + tex + fence) == std::string_view::npos) {
      fail("formula not as written", tex);
    }
    plain = plain && plainTeX(tex);
    backticks = backticks || tex.find('`') != std::string::npos;
    // Written back as its source, for the comparison below.
    cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, (fence + tex + fence).c_str());
    if (!cmark_node_insert_before(n, text)) fail("no text where the formula is", markdown);
    cmark_node_unlink(n);
    cmark_node_free(n);
  }
  if (!backticks && withCode != withoutCode) fail("code differs", markdown);
  if (plain && asRead) {
    const std::string written = html(with);
    const std::string expected = html(without);
    if (written != expected) fail("text outside formulas differs", written + "\n---\n" + expected);
  }
  return 0;
}
