// The HTML form of a fenced code block: a `pre` carrying the block's language
// in `data-lang`, highlighted lines inside it and no `code` element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/highlighter.h"
#include "markdown/markup_sink.h"

namespace quillo::markdown {

// WeChat's editor drops runs of plain spaces and tabs when it saves an
// article, and line feeds inside `pre` with them, so code is written so that
// the editor keeps it: each line ends in a `br` instead of a line feed, and
// the blanks that indent or align code become no-break spaces.
inline constexpr std::string_view kCodeLineBreak = "<br>";
inline constexpr std::string_view kNoBreakSpace = "\u00a0";
inline constexpr int kCodeTabWidth = 4;

// How each character of one code line (no line feed) is written: 0 as it
// stands, n > 0 as n no-break spaces. A space becomes one when it indents
// the line or stands next to another blank (a single space between words
// stays, so long lines can still wrap there); a tab becomes as many as reach
// the next multiple of kCodeTabWidth columns (one unit of `Line` each).
template <class Line>
std::vector<int> codeSpacing(const Line& line) {
  auto blank = [&](size_t i) { return line[i] == ' ' || line[i] == '\t'; };
  std::vector<int> widths(static_cast<size_t>(line.size()), 0);
  bool indent = true;
  size_t column = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (line[i] == '\t') {
      widths[i] = kCodeTabWidth - static_cast<int>(column % kCodeTabWidth);
    } else if (line[i] == ' ' &&
               (indent || (i > 0 && blank(i - 1)) || (i + 1 < widths.size() && blank(i + 1)))) {
      widths[i] = 1;
    }
    if (!blank(i)) indent = false;
    column += widths[i] > 0 ? static_cast<size_t>(widths[i]) : 1;
  }
  return widths;
}

// Writes `code` as codeSpacing says, each line feed as a `br` element.
void writeCodeText(MarkupSink& out, std::string_view code);

// What a fence's info string says about its block.
struct FenceInfo {
  std::string language;      // up to the first space; empty when there is none
  bool noHighlight = false;  // the attribute block holds `nohl`
};

// Splits an info string such as "python {nohl=true}". An attribute block
// that does not parse as blank-separated name=value pairs is ignored whole.
FenceInfo parseFenceInfo(std::string_view info);

// A ```mermaid fence to be drawn: its text and the line of its opening fence.
struct DiagramSource {
  std::string_view text;
  int line = 0;  // 0: not a diagram to draw
};

// Writes the opening (`entering`) or closing tag of the block's `pre`; a
// diagram's `pre` also carries data-diagram-source and data-diagram-line.
void wrapPreWithLang(MarkupSink& out, std::string_view language, bool entering,
                     const DiagramSource& diagram = {});

// Appends the whole block: highlighted when it names a language that has a
// lexer and no `nohl`, else the code HTML-escaped as writeCodeText writes it.
void writeFencedCodeBlock(MarkupSink& out, std::string_view info, std::string_view code,
                          Highlighter& highlighter, const DiagramSource& diagram = {});

}  // namespace quillo::markdown
