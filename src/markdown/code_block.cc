/*
 * Turns a fenced code block into a `pre` element. parseFenceInfo reads the language and the `nohl`
 * attribute from the info string. writeFencedCodeBlock then writes the opening tag with
 * wrapPreWithLang, then either the highlighter's markup or writeCodeText's output, then the
 * closing tag, all into one MarkupSink.
 */
#include "markdown/code_block.h"

#include <vector>

namespace quillo::markdown {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Names of the attributes in "{a=1 b=2}", or nothing when it does not parse.
bool parseAttributeNames(std::string_view block, std::vector<std::string_view>& names) {
  // Only a block wrapped in braces parses, and "{}" gives true with no names. A pair without "="
  // or with an empty name, as in "{=1}", fails the whole block.
  if (block.size() < 2 || block.front() != '{' || block.back() != '}') return false;
  std::string_view inner = block.substr(1, block.size() - 2);
  size_t pos = 0;
  while (pos < inner.size()) {
    while (pos < inner.size() && isBlank(inner[pos])) ++pos;
    if (pos == inner.size()) break;
    size_t end = pos;
    while (end < inner.size() && !isBlank(inner[end])) ++end;
    std::string_view pair = inner.substr(pos, end - pos);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    names.push_back(pair.substr(0, eq));
    pos = end;
  }
  return true;
}

}  // namespace

FenceInfo parseFenceInfo(std::string_view info) {
  FenceInfo result;
  // Only a space ends the language, not a tab. An info string that starts with a space gives an
  // empty language.
  size_t space = info.find(' ');
  result.language = std::string(info.substr(0, space));
  if (space == std::string_view::npos) return result;
  std::string_view rest = info.substr(space + 1);
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
  std::vector<std::string_view> names;
  if (!parseAttributeNames(rest, names)) return result;
  for (std::string_view name : names) {
    if (name == "nohl") result.noHighlight = true;
  }
  return result;
}

void writeCodeText(MarkupSink& out, std::string_view code) {
  size_t pos = 0;
  while (pos < code.size()) {
    size_t nl = code.find('\n', pos);
    // Each pass takes one line without its line feed. For "\tx  y", codeSpacing gives widths
    // 4,0,1,1,0, so four no-break spaces, "x", two no-break spaces and then "y" are written.
    std::string_view line = code.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    std::vector<int> widths = codeSpacing(line);
    size_t plain = 0;  // start of the run of characters written as they stand
    for (size_t i = 0; i < line.size(); ++i) {
      if (widths[i] == 0) continue;
      out.text(line.substr(plain, i - plain));
      for (int n = 0; n < widths[i]; ++n) out.text(kNoBreakSpace);
      plain = i + 1;
    }
    out.text(line.substr(plain));
    if (nl == std::string_view::npos) break;
    // A `br` gets no closing tag. A trailing line feed still ends in one `br`, and empty code
    // writes nothing.
    out.beginTag("br");
    out.endStartTag();
    pos = nl + 1;
  }
}

void wrapPreWithLang(MarkupSink& out, std::string_view language, bool entering,
                     const DiagramSource& diagram) {
  if (!entering) {
    out.endTag("pre");
    return;
  }
  out.beginTag("pre");
  // Escaped so that a quote in a fence's info string cannot end the
  // attribute early; ordinary language names are unchanged by this.
  if (!language.empty()) out.attribute("data-lang", language);
  if (diagram.line > 0) {
    out.attribute("data-diagram-source", diagram.text);
    out.attribute("data-diagram-line", std::to_string(diagram.line));
  }
  out.endStartTag();
}

void writeFencedCodeBlock(MarkupSink& out, std::string_view info, std::string_view code,
                          Highlighter& highlighter, const DiagramSource& diagram) {
  FenceInfo fence = parseFenceInfo(info);
  wrapPreWithLang(out, fence.language, true, diagram);
  std::string highlighted;
  // `highlighted` is used only when all three hold; a false return from highlight falls back to
  // the plain text.
  if (!fence.language.empty() && !fence.noHighlight &&
      highlighter.highlight(fence.language, code, highlighted)) {
    out.markup(highlighted);
  } else {
    writeCodeText(out, code);
  }
  wrapPreWithLang(out, fence.language, false);
}

}  // namespace quillo::markdown
