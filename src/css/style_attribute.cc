#include "css/style_attribute.h"

#include "base/utf8.h"

namespace quillo::css {

std::string_view styleValue(std::string_view style, std::string_view property) {
  while (!style.empty()) {
    size_t semicolon = style.find(';');
    std::string_view declaration = style.substr(0, semicolon);
    style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
    size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    if (base::trimSpace(declaration.substr(0, colon)) == property) {
      return base::trimSpace(declaration.substr(colon + 1));
    }
  }
  return {};
}

}  // namespace quillo::css
