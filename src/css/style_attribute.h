// Reading an element's `style` attribute: its declarations, split as a
// browser splits them, and one property's value. Every reader of a style
// attribute goes through here, so that a ";" inside url(), a string or
// brackets never cuts a declaration in one place and not in another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::css {

// One declaration, as views into the attribute's text.
struct StyleDeclaration {
  std::string_view name;
  std::string_view value;  // empty, pointing just past the colon, when none follows
  std::string_view text;   // from the name to the end of the value, as written
};

// The declarations of a style attribute such as "width: 8.7ex; height: 2ex",
// in order. The text is split at the semicolons, and each piece at its first
// colon, that stand outside strings, url(), comments, escapes and brackets,
// the way a browser reads the attribute; what a string, url, comment or
// bracket leaves open runs to the end of the text. Blanks and comments at
// either end of a name or value are trimmed; pieces without such a colon,
// or whose name is not one identifier, are left out, as a browser leaves
// them out.
std::vector<StyleDeclaration> styleDeclarations(std::string_view style);

// `value` (the last declaration's, as above) with what it leaves open at its
// end closed as a browser closes it at the end of the attribute: a string
// gets its quote, a url(), function or bracket its closing bracket, a
// comment its "*/", and a backslash at the very end, which escapes nothing,
// goes. A declaration written after it is then not swallowed by it.
std::string closeOpenEnd(std::string_view value);

// The value of the first declaration of `property`; empty when there is none.
std::string_view styleValue(std::string_view style, std::string_view property);

}  // namespace quillo::css
