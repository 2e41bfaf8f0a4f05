/*
 * Collects each img's non-empty src in document order, duplicates kept, and gives every img whose
 * style lacks "max-width" the default fit-to-column style, appended after any style it already
 * has.
 */
#include "convert/images.h"

#include "html/selector.h"

namespace quillo::convert {

std::vector<std::string> processImages(html::FragmentDoc& doc) {
  std::vector<std::string> sources;
  for (html::Node* img : html::find(doc, "img")) {
    std::string_view src = html::getAttr(img, "src");
    if (!src.empty()) sources.emplace_back(src);
    std::string_view style = html::getAttr(img, "style");
    // The source is recorded before this check, so an image that already sets a max-width is still
    // listed but keeps its own style untouched.
    if (style.find("max-width") != std::string_view::npos) continue;
    if (style.empty()) {
      html::setAttr(img, "style", kDefaultImageStyle);
    } else {
      html::setAttr(img, "style", std::string(style) + "; " + std::string(kDefaultImageStyle));
    }
  }
  return sources;
}

}  // namespace quillo::convert
