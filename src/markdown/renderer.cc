#include "markdown/renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cctype>
#include <cstdint>
#include <vector>

#include "markdown/cjk_spacing.h"
#include "markdown/parse_budget.h"
#include "markdown/source_preparation.h"

namespace quillo::markdown {
namespace {

// Unsafe: raw HTML and every link scheme pass through, since container
// blocks arrive as raw HTML. Invalid UTF-8 is replaced so that every later
// stage sees well-formed text.
constexpr int kParseOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

// Guards for two inputs on which this version of the extensions costs time
// growing with the square of a line's length. Ordinary articles stay far
// below the budgets; a document above one is rendered without that extension
// rather than keeping the command busy for minutes.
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

}  // namespace

Renderer::Renderer(RenderOptions options) : options_(options) {
  cmark_gfm_core_extensions_ensure_registered();
}

std::expected<std::string, base::Error> Renderer::markdownToHTML(
    std::string_view markdown, std::vector<std::string>* skippedExtensions) const {
  if (auto costly = costlyConstruct(markdown)) {
    return std::unexpected(
        base::errorf("markdown convert: document too costly to parse: %s", costly->c_str()));
  }
  cmark_parser* parser = cmark_parser_new(kParseOptions);
  if (parser == nullptr) return std::unexpected(base::newError("markdown convert: no parser"));
  // The tag filter is left out on purpose: articles may hold any raw HTML.
  std::vector<const char*> extensions = {"strikethrough", "tasklist"};
  auto useIf = [&](bool affordable, const char* name) {
    if (affordable) {
      extensions.push_back(name);
    } else if (skippedExtensions != nullptr) {
      skippedExtensions->emplace_back(name);
    }
  };
  useIf(tablesAffordable(markdown), "table");
  useIf(autolinkAffordable(markdown) && emailAutolinksAffordable(markdown), "autolink");
  for (const char* name : extensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  if (document == nullptr) {
    return std::unexpected(base::newError("markdown convert: the parser produced no document"));
  }
  dropDecodedControls(document);
  if (options_.cjkSpacing) spaceCJKProse(document);
  std::string html = writeHTML(document, options_.writer, highlighter_);
  cmark_node_free(document);
  return html;
}

}  // namespace quillo::markdown
