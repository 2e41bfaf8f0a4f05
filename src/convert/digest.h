// The article's plain text and its digest: the summary that WeChat shows
// under a shared article's title.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "html/fragment.h"

namespace quillo::convert {

// The longest digest, in bytes of UTF-8.
inline constexpr size_t kDigestLimit = 120;

// The character data of every text node, in document order, with nothing
// between them; attribute values (alt texts) are not text. Empty when the
// HTML cannot be parsed as a fragment.
std::string htmlToPlainText(std::string_view html);

// The reader's text of the HTML for the digest: htmlToPlainText without what
// the links-to-footnotes stage adds, which says nothing about the article:
// the markers (a `sup` whose whole text is "[n]") and the reference block (a
// top-level `hr` directly followed by the "参考链接", "注释" or "注释与参考链接"
// paragraph, with the
// reference lines "[n] ..." after it). Text after the block (a footer) stays.
std::string htmlToTextWithoutReferences(std::string_view html);

// The same text of a parsed fragment, given its root.
std::string textWithoutReferences(const html::Node* root);

// The plain text with runs of ASCII white space collapsed to one space and
// Unicode white space trimmed from both ends. Longer than `maxBytes`, it is
// cut at a character boundary at most maxBytes - 3 bytes in, stripped of
// trailing spaces and ended with "...", so it never exceeds `maxBytes`.
std::string generateDigest(std::string_view html, size_t maxBytes);

// The same digest from the plain text itself, for a caller that already has
// htmlToPlainText(html).
std::string digestOfPlainText(std::string text, size_t maxBytes);

}  // namespace quillo::convert
