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

// The text a reader sees below `root`: the character data of every text
// node, in document order, with nothing between them, leaving out the
// source inside script, style, template and noscript elements; attribute
// values (alt texts) are not text.
std::string visibleText(const html::Node* root);

// visibleText of the HTML parsed as a fragment; empty when it cannot be.
std::string htmlToPlainText(std::string_view html);

// The text of a converted article as its digest reads it: visibleText with
// a space wherever a block (a paragraph, list item, heading, table cell,
// line break …) begins or ends, without what the stages add that says
// nothing about the article: the list markers, image captions, code line
// numbers, the footnote markers (a `sup` whose whole text is "[n]") and the
// reference block (a top-level `hr`
// directly followed by the "参考链接", "注释" or "注释与参考链接" paragraph,
// with the reference lines "[n] ..." after it). Text after the block (a
// footer) stays. `page`, when given, is the page's section: its children
// count as the top level.
std::string digestText(const html::Node* root, const html::Node* page = nullptr);

// The plain text with runs of ASCII white space collapsed to one space and
// Unicode white space trimmed from both ends. Longer than `maxBytes`, it is
// cut at a character boundary at most maxBytes - 3 bytes in, stripped of
// trailing spaces and ended with "...", so it never exceeds `maxBytes`.
std::string digestOfPlainText(std::string text, size_t maxBytes);

}  // namespace quillo::convert
