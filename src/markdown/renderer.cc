#include "markdown/renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "markdown/cjk_spacing.h"
#include "markdown/math_syntax.h"
#include "markdown/parse_budget.h"
#include "markdown/source_preparation.h"
#include "markdown/tree_writer.h"

namespace quillo::markdown {
namespace {

// Unsafe: raw HTML and every link scheme pass through, since container
// blocks arrive as raw HTML. Invalid UTF-8 is replaced so that every later
// stage sees well-formed text. Footnotes ("[^label]" with "[^label]: text")
// are parsed; the writer numbers them and the reference stage lists them.
constexpr int kParseOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES;

// Guards for two inputs on which this version of the extensions costs time
// growing with the square of a line's length. Ordinary articles stay far
// below the budgets; a document above one is rendered without that extension
// rather than keeping the command busy for minutes, and the extension is
// named in skippedExtensions (the policy table is in parse_budget.h).
constexpr uint64_t kWorkBudget = uint64_t{1} << 26;

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The autolink extension scans from every "www." to the end of the host-name
// characters that follow, so a long run holding many "www." costs
// (occurrences x run length). Anything but white space and ASCII punctuation
// other than "_-.\\" may belong to a host name.
bool autolinkAffordable(std::string_view text) {
  uint64_t work = 0;
  size_t runStart = 0;
  uint64_t occurrences = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    bool host = !isAsciiSpace(c) && !(static_cast<unsigned char>(c) < 0x80 &&
                                      std::ispunct(static_cast<unsigned char>(c)) && c != '_' &&
                                      c != '-' && c != '.' && c != '\\');
    if (host) {
      if (c == 'w' && text.substr(i, 4) == "www.") ++occurrences;
      continue;
    }
    work += occurrences * (i - runStart);
    if (work > kWorkBudget) return false;
    occurrences = 0;
    runStart = i + 1;
  }
  return true;
}

// The autolink extension links an e-mail address by splitting its text
// there and carrying on in a copy of the rest, one level deeper for each
// address (up to a thousand), so a line of many "@" costs up to (their
// count x its length) in bytes copied and held at once.
bool emailAutolinksAffordable(std::string_view text) {
  uint64_t work = 0;
  uint64_t ats = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') {
      ats += text[i] == '@';
      continue;
    }
    work += ats * (i - lineStart);
    if (work > kWorkBudget) return false;
    ats = 0;
    lineStart = i + 1;
  }
  return true;
}

// The table extension walks a linked list to append each cell of a row, so
// a line with many pipes costs the square of their number.
bool tablesAffordable(std::string_view text) {
  uint64_t work = 0;
  uint64_t pipes = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') {
      pipes += text[i] == '|';
      continue;
    }
    if (pipes > 64) work += pipes * pipes;
    if (work > kWorkBudget) return false;
    pipes = 0;
  }
  return true;
}

bool holdsControl(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ||
        (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
      return true;
    }
  }
  return false;
}

// The source is cleaned of control characters before it is parsed, but a
// character reference such as "&#11;" brings one back into a text node, which
// the later stages would show as U+FFFD: it goes the same way.
void dropDecodedControls(cmark_node* root) {
  cmark_iter* iter = cmark_iter_new(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_TEXT) continue;
    const char* literal = cmark_node_get_literal(node);
    if (literal != nullptr && holdsControl(literal)) {
      cmark_node_set_literal(node, replaceControlCharacters(literal).c_str());
    }
  }
  cmark_iter_free(iter);
}

// The nearest block around `node` that knows its place in the source.
cmark_node* placedBlock(cmark_node* node) {
  while (node != nullptr && cmark_node_get_start_line(node) <= 0) node = cmark_node_parent(node);
  return node;
}

// The source lines of `block`.
std::string_view blockSource(cmark_node* block, std::string_view markdown,
                             const std::vector<size_t>& lineStarts) {
  auto first = static_cast<size_t>(cmark_node_get_start_line(block));
  auto last = static_cast<size_t>(std::max(cmark_node_get_end_line(block), 1));
  if (first > lineStarts.size()) return {};
  size_t begin = lineStarts[first - 1];
  size_t end = last < lineStarts.size() ? lineStarts[last] : markdown.size();
  return markdown.substr(begin, end > begin ? end - begin : 0);
}

// The length of the run of backticks at `at`.
size_t backtickRun(std::string_view source, size_t at) {
  size_t end = at;
  while (end < source.size() && source[end] == '`') ++end;
  return end - at;
}

// Where the code span opened by the `length` backticks at `at` ends (past
// its closing run), or npos when no run of the same length closes it and the
// backticks are plain text.
size_t codeSpanEnd(std::string_view source, size_t at, size_t length) {
  for (size_t i = at + length; i < source.size();) {
    if (source[i] != '`') {
      ++i;
      continue;
    }
    size_t run = backtickRun(source, i);
    if (run == length) return i + run;
    i += run;
  }
  return std::string_view::npos;
}

// Every "[^label]" in `source` whose bracket no backslash escapes and that
// no code span holds, in one pass, so that a paragraph full of candidates
// costs no more than its length. A code span's text never becomes a text
// node, so a "[^x]" inside one must not vouch for an escaped "\[^x]" beside
// it.
std::set<std::string, std::less<>> unescapedReferences(std::string_view source) {
  std::set<std::string, std::less<>> found;
  size_t backslashes = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\') {
      ++backslashes;
      continue;
    }
    bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (source[i] == '`') {
      size_t run = backtickRun(source, i);
      size_t end = escaped ? std::string_view::npos : codeSpanEnd(source, i, run);
      // An escaped backtick opens nothing; the rest of its run still may.
      if (escaped) run = 1;
      i = (end == std::string_view::npos ? i + run : end) - 1;
      continue;
    }
    if (escaped || source[i] != '[' || i + 2 >= source.size() || source[i + 1] != '^') continue;
    size_t close = source.find_first_of("[]", i + 2);
    if (close == std::string_view::npos || source[close] != ']' || close == i + 2) continue;
    found.emplace(source.substr(i, close + 1 - i));
  }
  return found;
}

// The parser turns a footnote reference whose label has no definition back
// into the text "[^label]", merged with the text around it. The same text
// also comes from an escaped bracket ("\[^label]") or a character reference,
// which is the writer's way of saying it is no note; so a candidate counts
// only where its block's source writes it with a bare bracket. Code is never
// a text node, so code never counts. The labels of the candidates, each
// once, in document order.
std::vector<std::string> unresolvedCandidates(cmark_node* root, std::string_view markdown) {
  std::vector<size_t> lineStarts = {0};
  for (size_t i = 0; i < markdown.size(); ++i) {
    if (markdown[i] == '\n') lineStarts.push_back(i + 1);
  }
  std::map<cmark_node*, std::set<std::string, std::less<>>> written;  // by block
  std::vector<std::string> labels;
  std::set<std::string, std::less<>> seen;
  cmark_iter* iter = cmark_iter_new(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_TEXT) continue;
    const char* literal = cmark_node_get_literal(node);
    std::string_view text = literal == nullptr ? std::string_view() : std::string_view(literal);
    if (text.find("[^") == std::string_view::npos) continue;
    cmark_node* block = placedBlock(node);
    if (block == nullptr) continue;
    auto source = written.find(block);
    if (source == written.end()) {
      source = written.emplace(block, unescapedReferences(blockSource(block, markdown, lineStarts)))
                   .first;
    }
    for (size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 1)) {
      size_t close = text.find_first_of("[]", at + 2);
      if (close == std::string_view::npos || text[close] != ']' || close == at + 2) continue;
      std::string_view candidate = text.substr(at, close + 1 - at);
      std::string_view label = candidate.substr(2, candidate.size() - 3);
      if (source->second.contains(candidate) && !seen.contains(label)) {
        seen.emplace(label);
        labels.emplace_back(label);
      }
    }
  }
  cmark_iter_free(iter);
  return labels;
}

bool holdsRawHtml(cmark_node* root) {
  cmark_iter* iter = cmark_iter_new(root);
  bool found = false;
  cmark_event_type event;
  while (!found && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    const cmark_node_type type = cmark_node_get_type(cmark_iter_get_node(iter));
    found = type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE;
  }
  cmark_iter_free(iter);
  return found;
}

struct DocumentDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using Document = std::unique_ptr<cmark_node, DocumentDeleter>;

// Larger inputs go through the HTML parser, which refuses markup too large
// for its 32-bit offsets; Markdown markup is far less than 64 times its
// source, so below this the direct tree never meets that limit.
constexpr size_t kMaxDirectInput = size_t{64} << 20;

}  // namespace

const base::Error ErrUndefinedFootnote = base::newError("footnote without definition");

WriterOptions Renderer::writerOptions(ArticleFeatures features) const {
  WriterOptions writer = options_.writer;
  writer.formulas = features.formulas;
  writer.diagrams = features.diagrams;
  writer.containers = std::move(features.containers);
  return writer;
}

Renderer::Renderer(RenderOptions options) : options_(options) {
  cmark_gfm_core_extensions_ensure_registered();
}

namespace {

// The syntax extensions a parse of the article attaches.
struct ParseSetup {
  std::vector<const char*> extensions;
  bool formulas = false;
};

ParseSetup parseSetup(std::string_view markdown, std::vector<std::string>* skippedExtensions,
                      bool formulas) {
  // The tag filter is left out on purpose: articles may hold any raw HTML.
  ParseSetup setup{{"strikethrough", "tasklist"}, formulas};
  auto useIf = [&](bool affordable, const char* name) {
    if (affordable) {
      setup.extensions.push_back(name);
    } else if (skippedExtensions != nullptr) {
      skippedExtensions->emplace_back(name);
    }
  };
  useIf(tablesAffordable(markdown), "table");
  useIf(autolinkAffordable(markdown) && emailAutolinksAffordable(markdown), "autolink");
  return setup;
}

std::expected<Document, base::Error> parse(std::string_view text, const ParseSetup& setup) {
  cmark_parser* parser = cmark_parser_new(kParseOptions);
  if (parser == nullptr) return std::unexpected(base::newError("markdown convert: no parser"));
  for (const char* name : setup.extensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  if (setup.formulas) {
    forgetFormulaScans();
    cmark_parser_attach_syntax_extension(parser, mathSyntaxExtension());
  }
  cmark_parser_feed(parser, text.data(), text.size());
  Document document(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  if (document == nullptr) {
    return std::unexpected(base::newError("markdown convert: the parser produced no document"));
  }
  return document;
}

// The first of `labels` that the article does not define. A bare reference
// to a defined label became a note, so a candidate whose label is defined
// came from an escape or a character reference beside that note. Defined
// means as the parser pairs references with definitions (case folded,
// blanks collapsed), so the parser answers: each label goes as a reference
// into a paragraph of its own ahead of the article, whose definitions then
// turn the defined ones into notes.
std::expected<std::optional<std::string>, base::Error> firstUndefined(
    const std::vector<std::string>& labels, std::string_view markdown, const ParseSetup& setup) {
  std::string probe;
  for (const std::string& label : labels) probe += "[^" + label + "]\n\n";
  probe += markdown;
  auto document = parse(probe, setup);
  if (!document) return std::unexpected(document.error());
  cmark_node* paragraph = cmark_node_first_child(document->get());
  for (const std::string& label : labels) {
    cmark_node* first = paragraph == nullptr ? nullptr : cmark_node_first_child(paragraph);
    if (first == nullptr || cmark_node_get_type(first) != CMARK_NODE_FOOTNOTE_REFERENCE) {
      return label;
    }
    paragraph = cmark_node_next(paragraph);
  }
  return std::nullopt;
}

// The article's syntax tree, ready for a writer: extensions attached as the
// budgets allow, footnotes checked, controls dropped, CJK prose spaced.
std::expected<Document, base::Error> parseArticle(std::string_view markdown, bool cjkSpacing,
                                                  std::vector<std::string>* skippedExtensions,
                                                  bool formulas) {
  if (auto costly = costlyConstruct(markdown)) {
    return std::unexpected(
        base::errorf("markdown convert: document too costly to parse: %s", costly->c_str()));
  }
  const ParseSetup setup = parseSetup(markdown, skippedExtensions, formulas);
  auto parsed = parse(markdown, setup);
  if (!parsed) return std::unexpected(parsed.error());
  Document document = std::move(*parsed);
  if (auto labels = unresolvedCandidates(document.get(), markdown); !labels.empty()) {
    auto label = firstUndefined(labels, markdown, setup);
    if (!label) return std::unexpected(label.error());
    if (*label) {
      return std::unexpected(base::withCause("footnote [^" + **label + "] has no definition",
                                             ErrUndefinedFootnote));
    }
  }
  dropDecodedControls(document.get());
  if (cjkSpacing) spaceCJKProse(document.get());
  return document;
}

}  // namespace

std::expected<std::string, base::Error> Renderer::markdownToHTML(
    std::string_view markdown, std::vector<std::string>* skippedExtensions,
    ArticleFeatures features) const {
  auto document = parseArticle(markdown, options_.cjkSpacing, skippedExtensions, features.formulas);
  if (!document) return std::unexpected(document.error());
  return writeHTML(document->get(), writerOptions(features), highlighter_);
}

std::expected<html::FragmentDoc, base::Error> Renderer::markdownToFragment(
    std::string_view markdown, std::vector<std::string>* skippedExtensions, bool* parsedHtml,
    ArticleFeatures features) const {
  auto document = parseArticle(markdown, options_.cjkSpacing, skippedExtensions, features.formulas);
  const WriterOptions writer = writerOptions(features);
  if (!document) return std::unexpected(document.error());
  if (parsedHtml != nullptr) *parsedHtml = false;
  if (markdown.size() <= kMaxDirectInput) {
    // Only raw HTML ordinarily stops the tree writer: without it, keeping
    // every highlighted block for a second writing would cost memory for a
    // writing that (short of nesting past kMaxDirectDepth) never comes.
    if (holdsRawHtml(document->get())) highlighter_.record();
    std::optional<html::FragmentDoc> tree = writeFragment(document->get(), writer, highlighter_);
    if (tree) {
      highlighter_.forget();
      return std::move(*tree);
    }
    highlighter_.replay();
  }
  if (parsedHtml != nullptr) *parsedHtml = true;
  std::string html = writeHTML(document->get(), writer, highlighter_);
  highlighter_.forget();
  document->reset();
  return html::newFragmentDoc(html);
}

}  // namespace quillo::markdown
