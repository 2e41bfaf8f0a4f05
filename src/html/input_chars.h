// Characters the HTML parser will not take as they stand in its input.
#pragma once

namespace quillo::html {

// Controls, C1 controls and noncharacters: met raw in the input, the parser
// reads each as U+FFFD; from a numeric character reference it keeps them.
inline bool replacedWhenRaw(char32_t cp) {
  return (cp >= 0x01 && cp <= 0x08) || cp == 0x0B || (cp >= 0x0E && cp <= 0x1F) ||
         (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace quillo::html
