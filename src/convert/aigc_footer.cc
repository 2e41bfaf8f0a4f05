#include "convert/aigc_footer.h"

namespace quillo::convert {

std::string appendAIGCFooter(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 1 + kAIGCFooter.size());
  out.append(html).append("\n").append(kAIGCFooter);
  return out;
}

}  // namespace quillo::convert
