// What the HTML standard says about elements by name: which are void, which
// hold raw text, which the tree builder treats specially, and where foreign
// content lets HTML in. One table answers all of them, so the serialiser, the
// parser import and the markup estimate cannot disagree.
#pragma once

#include <string_view>

#include "html/fragment.h"

namespace quillo::html {

// The tag-name predicates take a lower-case HTML tag name.

// Void elements: written as "<br/>", never with an end tag or children.
bool isVoidElement(std::string_view tag);

// The tree builder gives these no content: the void elements, plus "image"
// (read as img), "frame" (ignored in a body) and "menuitem".
bool isParsedEmpty(std::string_view tag);

// Elements whose text children the serialiser writes unescaped (as a
// scripting parser reads them back: noscript included).
bool isRawTextElement(std::string_view tag);

// Elements whose start tag makes the tokenizer read text up to their own end
// tag (raw text and escapable raw text; plaintext, which has no end, aside).
bool readsTextToEndTag(std::string_view tag);

// pre, listing and textarea: the parser drops a line feed right after their
// start tag.
bool dropsLeadingLineFeed(std::string_view tag);

// h1 to h6.
bool isHeading(std::string_view tag);

// The "special" category: blocks that stop the search for an open list item.
bool isSpecialElement(std::string_view tag);

// Elements that bound the tree builder's default scope.
bool isScopeBoundary(std::string_view tag);

// Start tags before which the tree builder closes an open paragraph.
bool closesParagraph(std::string_view tag);

// An SVG foreignObject, desc or title, or a MathML annotation-xml whose
// encoding is HTML: its children are parsed as HTML.
bool isHtmlIntegrationPoint(const Node* n);

// A MathML mi, mo, mn, ms or mtext: its child elements are parsed as HTML
// (except mglyph and malignmark), its text as text.
bool isMathTextIntegrationPoint(const Node* n);

// Whether the start tag of an HTML element named `tag` is read as HTML where
// the foreign element `parent` is the current node: below an HTML
// integration point, and below a MathML text integration point unless it is
// mglyph or malignmark, which stay MathML there.
bool readsAsHtmlBelow(const Node* parent, std::string_view tag);

// Names by which the parser library picks its insertion mode when it resets
// it (select, table, its parts, template, head, body, frameset, html). The
// library looks at the name alone, namespace aside, so a foreign element of
// such a name can make it drop the markup after it on a second parse.
bool resetsInsertionMode(std::string_view tag);

}  // namespace quillo::html
