// Writes theme rules into the `style` attributes of an article's elements.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "css/rules.h"
#include "html/fragment.h"

namespace quillo::css {

// A stylesheet whose declarations would make the article's styles larger
// than this is refused rather than written: a small theme file could
// otherwise multiply into gigabytes over a long article.
inline constexpr size_t kMaxInlineStyleBytes = size_t{64} << 20;

// Selector matching over a long article and a theme of a million rules could
// run for hours; past this many elements looked at and merged into, over all
// rules, the theme is refused. Real themes on the longest articles stay far
// below it: they match each element with a couple of rules.
inline constexpr size_t kMaxMatchWork = size_t{1} << 22;

// Weighing declarations against each other costs one step for each
// declaration and element its selector matches (rules of one selector text
// counted once); a real theme takes a few hundred thousand steps on a long
// article.
inline constexpr size_t kMaxCascadeWork = size_t{1} << 24;

// Each declaration reaches the elements its rule's selector matches, and the
// cascade picks one per property: important before normal, then the more
// specific selector, then the later rule. The element's own `style`
// declarations come first and win whatever the theme says; the winners
// follow in the order the stylesheet first names their properties. A rule
// whose selector is exactly "body" is skipped, the root is never matched,
// and a selector the matcher cannot compile matches nothing. Only `style`
// attributes change: an existing one keeps its place, a new one comes after
// the element's other attributes. Fails, changing nothing, with "apply theme
// styles: inline styles exceed N bytes" when the article's `style` values
// would total more than `maxStyleBytes`, with "apply theme styles: selectors
// match more than N elements in all" past kMaxMatchWork, and with "apply
// theme styles: declarations reach elements more than N times in all" past
// kMaxCascadeWork.
std::expected<void, base::Error> applyInlineStyles(html::FragmentDoc& doc,
                                                   const std::vector<CssRule>& rules,
                                                   size_t maxStyleBytes = kMaxInlineStyleBytes);

}  // namespace quillo::css
