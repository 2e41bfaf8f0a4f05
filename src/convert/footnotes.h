// The footnote stage: WeChat articles cannot carry external links, so every
// link becomes its text followed by a numbered marker, and the targets are
// listed in a reference block at the end of the article.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

inline constexpr size_t kMaxReferenceTextBytes = size_t{64} << 20;

// First, in every mode, every `a` whose `href` is a javascript:, vbscript:
// or data: URL loses that attribute and keeps its content.
//
// Converts every `a` below the root whose `href` is present, not empty and
// does not begin with "#": the link (with all markup inside it but its
// images) gives way to its text content, the images where they stood in it,
// and a `sup` marker "[n]", numbered in document order from 1. A link drawn in
// SVG or MathML keeps its content where it stands and only the `a` element
// goes; its marker follows the outermost SVG or MathML element around it,
// after the markers of that drawing's earlier links. When any link was converted, an
// `hr`, a heading paragraph and one reference paragraph "[n] text: href" per link are appended to
// the root. Fails, before changing anything, with "convert links to footnotes: link texts exceed N
// bytes" when the reference lines would repeat more than kMaxReferenceTextBytes of link text
// (possible only with links nested in SVG or MathML, where each repeats the text of those inside
// it).
//
// The notes the Markdown writer wrote (a `sup` with "data-note-ref" and a
// `section` with "data-note-def" per note) share that one sequence, in order
// of first appearance, with a note referenced again keeping its number; a
// note's entry is "[n] " and the inline content of its blocks. The heading is
// "参考链接", "注释" or "注释与参考链接" after what the block holds. With
// `convertLinks` false, links stay as they are and only notes are listed.
std::expected<void, base::Error> convertLinksToFootnotes(html::FragmentDoc& doc,
                                                         const theme::Theme& theme,
                                                         bool convertLinks = true);

}  // namespace quillo::convert
