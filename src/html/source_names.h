// Tag and attribute names rebuilt from the source text, where gumbo's own are
// wrong or missing, read the way its tokenizer reads them.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace quillo::html {

// What the tokenizer makes of raw source text: NUL, bytes that are not UTF-8
// and the code points it refuses raw become U+FFFD, line breaks become line
// feeds. Upper-case ASCII is folded when asked.
std::string cleanText(std::string_view s, bool foldCase);

// The tag name as written in the source start tag ("<Foo bar>" gives "Foo"),
// past any stray "</>" the parser counts into the tag's source text.
std::string_view sourceTagName(const GumboStringPiece& tag);

// The element's name: gumbo's for known tags, SVG's mixed case, else the
// source name lower-cased.
std::string tagName(const GumboElement& el);

// Whether gumbo's name for this attribute is wrong and attrName rebuilds it.
bool attrNameIsRebuilt(const GumboAttribute& a);

// The attribute's name (lower case, without namespace adjustment).
std::string attrName(const GumboAttribute& a);

}  // namespace quillo::html
