// Theme rules for inline styling: the simple-selector rules taken from a
// parsed stylesheet, and the merge of a rule's declarations into a `style`
// attribute.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "css/stylesheet.h"

namespace quillo::css {

// One declaration as written into a `style` attribute ("!important" dropped).
struct CssProp {
  std::string name;
  std::string value;
};

using CssProps = std::vector<CssProp>;

// One simple selector with the declarations of the stylesheet rule it came
// from. The rules made from one selector list share one declaration list, so
// a long selector list costs no copies.
struct CssRule {
  std::string selector;
  std::shared_ptr<const CssProps> props;
};

// True for selectors made only of type, class and id selectors, compounds of
// them and descendant combinators: anything with ":", "@", ">", "+", "~",
// "[" or "*" is refused, and so is the empty selector.
bool isSimpleSelector(std::string_view selector);

// The rule list of a parsed stylesheet: for each style rule that has
// declarations, one CssRule per simple selector of its list, in order.
std::vector<CssRule> simpleRules(const std::vector<StyleRule>& stylesheet);

// Merges `props` into the `style` attribute value `current`: the element's own
// declarations come first and win, then each property it lacks, the first of
// equal names winning. Written as "name: value" joined by "; ".
std::string mergeStyles(std::string_view current, const CssProps& props);

}  // namespace quillo::css
