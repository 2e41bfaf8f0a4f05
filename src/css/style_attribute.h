// Reading one property out of an element's `style` attribute.
#pragma once

#include <string_view>

namespace quillo::css {

// The value of `property` in a style attribute such as
// "width: 8.7ex; height: 2ex", blanks trimmed; empty when it is not there.
std::string_view styleValue(std::string_view style, std::string_view property);

}  // namespace quillo::css
