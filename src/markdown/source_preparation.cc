#include "markdown/source_preparation.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/split.h"
#include "base/utf8.h"
#include "markdown/math_syntax.h"
#include "markdown/parse_budget.h"

namespace quillo::markdown {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isHeadingLine(std::string_view line) { return base::trimSpace(line).starts_with("# "); }

struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

// The parse of `markdown` as CommonMark, or null when the pre-scan finds it
// too costly to parse (the conversion refuses such a text anyway).
NodePtr parse(std::string_view markdown, bool strikethrough) {
  if (costlyConstruct(markdown)) return nullptr;
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
  if (parser == nullptr) return nullptr;
  if (strikethrough) {
    cmark_gfm_core_extensions_ensure_registered();
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension("strikethrough")) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  NodePtr document(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return document;
}

// For each line of the Markdown (split at line feeds), whether the parser puts it inside a code
// block (fenced with backticks or tildes, or indented). The parser ends a
// line at a carriage return too, so its line numbers are mapped back to the
// line-feed lines here.
std::vector<bool> codeLines(std::string_view markdown) {
  std::vector<size_t> firstParserLine;  // per line-feed line, 1-based
  size_t parserLine = 1;
  firstParserLine.push_back(parserLine);
  for (size_t i = 0; i < markdown.size(); ++i) {
    if (markdown[i] == '\n' ||
        (markdown[i] == '\r' && (i + 1 == markdown.size() || markdown[i + 1] != '\n'))) {
      ++parserLine;
    }
    if (markdown[i] == '\n') firstParserLine.push_back(parserLine);
  }
  std::vector<bool> inCode(firstParserLine.size(), false);
  NodePtr document = parse(markdown, false);
  if (!document) return inCode;

  std::vector<bool> codeParserLines(parserLine + 1, false);
  cmark_iter* iter = cmark_iter_new(document.get());
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK) continue;
    int start = cmark_node_get_start_line(node);
    int end = cmark_node_get_end_line(node);
    for (int line = std::max(start, 1); line <= end && static_cast<size_t>(line) <= parserLine;
         ++line) {
      codeParserLines[static_cast<size_t>(line)] = true;
    }
  }
  cmark_iter_free(iter);
  for (size_t i = 0; i < inCode.size(); ++i) inCode[i] = codeParserLines[firstParserLine[i]];
  return inCode;
}

// The text a reader sees in `node`'s inline content: images and markup left
// out, code spans as their code.
void appendPlainText(cmark_node* node, std::string& out) {
  cmark_iter* iter = cmark_iter_new(node);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER) continue;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (isFormulaNode(n)) break;
        if (const char* literal = cmark_node_get_literal(n)) out += literal;
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out += ' ';
        break;
      case CMARK_NODE_IMAGE:
        // An image's alt text is no part of the visible title.
        cmark_iter_reset(iter, n, CMARK_EVENT_EXIT);
        break;
      default:
        break;
    }
  }
  cmark_iter_free(iter);
}

// The plain text of a heading whose text after "# " is `content`.
std::string headingText(std::string_view content) {
  std::string line = "# ";
  line += content;
  NodePtr document = parse(line, true);
  cmark_node* heading = document ? cmark_node_first_child(document.get()) : nullptr;
  if (heading == nullptr || cmark_node_get_type(heading) != CMARK_NODE_HEADING) {
    return std::string(content);
  }
  std::string text;
  appendPlainText(heading, text);
  return std::string(base::trimSpace(text));
}

}  // namespace

std::string_view dropByteOrderMark(std::string_view markdown) {
  if (markdown.starts_with(kByteOrderMark)) markdown.remove_prefix(kByteOrderMark.size());
  return markdown;
}

std::string replaceControlCharacters(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size());
  for (size_t i = 0; i < markdown.size(); ++i) {
    const auto c = static_cast<unsigned char>(markdown[i]);
    if (c == '\v' || c == '\f') {
      out += '\n';
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";  // U+FFFD, as for any other byte that is not text
    } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      continue;
    } else if (c == 0xC2 && i + 1 < markdown.size() &&
               static_cast<unsigned char>(markdown[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(markdown[i + 1]) <= 0x9F) {
      ++i;  // U+0080 to U+009F
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// The index of the line that gives the title: the first heading line outside
// code. Absent when there is none.
std::optional<size_t> titleLine(std::string_view markdown,
                                const std::vector<std::string_view>& lines) {
  std::vector<bool> inCode;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!isHeadingLine(lines[i])) continue;
    if (inCode.empty()) inCode = codeLines(markdown);
    if (!inCode[i]) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> titleLineIndex(std::string_view markdown) {
  return titleLine(markdown, base::splitOn(markdown, '\n'));
}

std::string extractTitle(std::string_view markdown) {
  std::vector<std::string_view> lines = base::splitOn(markdown, '\n');
  std::optional<size_t> line = titleLine(markdown, lines);
  if (!line) return "";
  return headingText(base::trimSpace(base::trimSpace(lines[*line]).substr(2)));
}

std::string stripH1(std::string_view markdown) {
  std::vector<std::string_view> lines = base::splitOn(markdown, '\n');
  std::optional<size_t> title = titleLine(markdown, lines);
  if (!title) return std::string(markdown);
  // The title travels separately; later level-one headings are sections of
  // the article and stay where the writer put them.
  std::string out;
  out.reserve(markdown.size());
  bool first = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == *title) continue;
    if (!first) out += '\n';
    out += lines[i];
    first = false;
  }
  return out;
}

}  // namespace quillo::markdown
