// The HTML form of a fenced code block: a `pre` carrying the block's language
// in `data-lang`, highlighted lines inside it and no `code` element.
#pragma once

#include <string>
#include <string_view>

#include "markdown/highlighter.h"

namespace quillo::markdown {

// What a fence's info string says about its block.
struct FenceInfo {
  std::string language;      // up to the first space; empty when there is none
  bool noHighlight = false;  // the attribute block holds `nohl`
};

// Splits an info string such as "python {nohl=true}". An attribute block
// that does not parse as blank-separated name=value pairs is ignored whole.
FenceInfo parseFenceInfo(std::string_view info);

// Writes the opening (`entering`) or closing tag of the block's `pre`.
void wrapPreWithLang(std::string& out, std::string_view language, bool entering);

// Appends the whole block: highlighted when it names a language that has a
// lexer and no `nohl`, else the code HTML-escaped as it stands.
void writeFencedCodeBlock(std::string& out, std::string_view info, std::string_view code,
                          Highlighter& highlighter);

}  // namespace quillo::markdown
