// Finding and replacing the src values of the <img> elements of an article
// body. A value is replaced whole, never as a substring of other text, so
// that "cover.jpg" and "img/cover.jpg" stay two different images.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::wechat {

struct ImgSrc {
  size_t begin = 0;   // offset of the value in the HTML, quotes excluded
  size_t end = 0;     // one past the value
  std::string value;  // the value with character references decoded
};

// The src attributes of every <img> start tag, in document order. Comments,
// and the contents of script and style elements, are not searched.
std::vector<ImgSrc> findImgSrcs(std::string_view html);

// `html` with each img src whose decoded value is a key of `replacements`
// set to the mapped value (escaped for an attribute). Everything else stays
// byte for byte.
std::string replaceImgSrcs(std::string_view html,
                           const std::map<std::string, std::string>& replacements);

}  // namespace quillo::wechat
