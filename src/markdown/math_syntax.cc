#include "markdown/math_syntax.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::markdown {
namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiWordChar(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Dollar signs in technical prose are mostly not TeX: shell and template
// variables (`${key}`, `$HOME/bin:$PATH`, `$(pwd)`) and prices (`USD$30`,
// `$5`). A sign glued to a word before it does not open a formula, and a sign
// that a word, a digit, `{` or `(` follows does not close one: that is where
// such a variable starts. A formula's own neighbours are blanks, punctuation
// or CJK text ("设$x$为整数"), which both rules leave alone.
bool mayOpen(unsigned char before) { return !isAsciiWordChar(before); }
bool mayClose(unsigned char after) {
  return !isAsciiWordChar(after) && after != '{' && after != '(';
}

// What is known of the paragraph being read, so that a paragraph full of
// unmatched dollar signs is scanned once, not once per sign: from any offset
// in [noCloserFrom, barrier) no closing sign comes before the barrier.
struct ScanMemo {
  const cmark_node* paragraph = nullptr;
  int noCloserFrom = INT32_MAX;
  int barrier = INT32_MAX;
  int countedTo = 0;  // line feeds counted up to this offset
  int lineFeeds = 0;
};
// Keyed by the paragraph node, which lives until the parse ends (inline
// parsers come and go at reused addresses), and forgotten before each parse.
thread_local ScanMemo memo;

int lineFeedsBefore(cmark_inline_parser* subject, int offset) {
  ScanMemo& m = memo;
  if (offset < m.countedTo) {
    m.countedTo = 0;
    m.lineFeeds = 0;
  }
  for (; m.countedTo < offset; ++m.countedTo) {
    if (cmark_inline_parser_peek_at(subject, m.countedTo) == '\n') ++m.lineFeeds;
  }
  return m.lineFeeds;
}

int backtickRun(cmark_inline_parser* subject, int at) {
  int n = 0;
  while (cmark_inline_parser_peek_at(subject, at + n) == '`') ++n;
  return n;
}

// True when the backtick run of `length` at `at` is closed by a run of the
// same length later on: a code span, which no formula reaches into.
bool opensCodeSpan(cmark_inline_parser* subject, int at, int length) {
  for (int i = at + length; cmark_inline_parser_peek_at(subject, i) != 0;) {
    int run = backtickRun(subject, i);
    if (run == length) return true;
    i += run > 0 ? run : 1;
  }
  return false;
}

// The offset of the sign that closes a formula whose text starts at `from`:
// for "$$" the next "$$"; for "$" the next "$" after a non-blank that may
// close (mayClose), so that "$5 and $10" stays prose. A backslash keeps the
// character after it inside the formula; a code span ends the search.
// -1 when there is none.
int findCloser(cmark_inline_parser* subject, int from, bool display) {
  ScanMemo& m = memo;
  if (!display && from >= m.noCloserFrom && from < m.barrier) return -1;
  int i = from;
  for (;; ++i) {
    unsigned char c = cmark_inline_parser_peek_at(subject, i);
    if (c == 0) break;
    if (c == '\\') {
      if (cmark_inline_parser_peek_at(subject, i + 1) == 0) break;
      ++i;
      continue;
    }
    if (c == '`') {
      int run = backtickRun(subject, i);
      if (opensCodeSpan(subject, i, run)) break;
      i += run - 1;
      continue;
    }
    if (c != '$') continue;
    if (display) {
      if (cmark_inline_parser_peek_at(subject, i + 1) == '$') return i;
      continue;
    }
    if (i > from && !isBlank(cmark_inline_parser_peek_at(subject, i - 1)) &&
        mayClose(cmark_inline_parser_peek_at(subject, i + 1))) {
      return i;
    }
  }
  if (!display) {
    m.noCloserFrom = from;
    m.barrier = cmark_inline_parser_peek_at(subject, i) == 0 ? INT32_MAX : i;
  }
  return -1;
}

// The line a paragraph starts on. The lines a table's header row ends are
// split off into a paragraph of their own that has no position; the table
// keeps the position of the lines it was read from, so it starts where that
// paragraph does.
int paragraphLine(cmark_node* paragraph) {
  int line = cmark_node_get_start_line(paragraph);
  cmark_node* next = cmark_node_next(paragraph);
  if (line == 0 && next != nullptr &&
      std::string_view(cmark_node_get_type_string(next)) == "table") {
    line = cmark_node_get_start_line(next);
  }
  return line;
}

cmark_node* matchFormula(cmark_syntax_extension* extension, cmark_parser* parser,
                         cmark_node* parent, unsigned char character,
                         cmark_inline_parser* subject) {
  (void)parser;
  if (character != '$') return nullptr;
  if (memo.paragraph != parent) memo = ScanMemo{parent};
  int start = cmark_inline_parser_get_offset(subject);
  bool display = cmark_inline_parser_peek_at(subject, start + 1) == '$';
  int from = start + (display ? 2 : 1);
  unsigned char first = cmark_inline_parser_peek_at(subject, from);
  if (first == 0) return nullptr;
  if (!display && (isBlank(first) ||
                   (start > 0 && !mayOpen(cmark_inline_parser_peek_at(subject, start - 1))))) {
    return nullptr;
  }
  int closer = findCloser(subject, from, display);
  if (closer < 0 || closer == from) return nullptr;

  std::string tex;
  tex.reserve(static_cast<size_t>(closer - from));
  for (int i = from; i < closer; ++i) {
    tex += static_cast<char>(cmark_inline_parser_peek_at(subject, i));
  }
  // A code node marked as the extension's: a node type of its own would be
  // refused by a table cell, which takes only the inline types it knows,
  // and the formula would silently go.
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_CODE, cmark_get_default_mem_allocator());
  cmark_node_set_syntax_extension(node, extension);
  cmark_node_set_literal(node, tex.c_str());
  intptr_t line = paragraphLine(parent) + lineFeedsBefore(subject, start);
  cmark_node_set_user_data(node, reinterpret_cast<void*>(line * 2 + (display ? 1 : 0)));
  cmark_inline_parser_set_offset(subject, closer + (display ? 2 : 1));
  return node;
}

// The formula's line and kind, as matchFormula keeps them.
intptr_t userData(cmark_node* node) {
  return reinterpret_cast<intptr_t>(cmark_node_get_user_data(node));
}

const char* typeName(cmark_syntax_extension*, cmark_node* node) {
  return userData(node) % 2 == 1 ? "display_formula" : "inline_formula";
}

cmark_syntax_extension* makeExtension() {
  cmark_syntax_extension* ext = cmark_syntax_extension_new("formula");
  cmark_syntax_extension_set_match_inline_func(ext, matchFormula);
  cmark_syntax_extension_set_get_type_string_func(ext, typeName);
  cmark_mem* mem = cmark_get_default_mem_allocator();
  cmark_llist* special = cmark_llist_append(mem, nullptr, reinterpret_cast<void*>('$'));
  cmark_syntax_extension_set_special_inline_chars(ext, special);
  return ext;
}

}  // namespace

void forgetFormulaScans() { memo = ScanMemo{}; }

cmark_syntax_extension* mathSyntaxExtension() {
  // Never freed: parsers refer to it for the whole run.
  static cmark_syntax_extension* const extension = makeExtension();
  return extension;
}

bool isFormulaNode(cmark_node* node, bool* display) {
  if (cmark_node_get_type(node) != CMARK_NODE_CODE ||
      cmark_node_get_syntax_extension(node) != mathSyntaxExtension()) {
    return false;
  }
  if (display != nullptr) *display = userData(node) % 2 == 1;
  return true;
}

std::string_view formulaSource(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text == nullptr ? std::string_view() : std::string_view(text);
}

int formulaLine(cmark_node* node) { return static_cast<int>(userData(node) / 2); }

}  // namespace quillo::markdown
