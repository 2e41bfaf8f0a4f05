#include "convert/bold_punctuation.h"

#include <re2/re2.h>

namespace quillo::convert {

std::string fixCJKBoldPunctuation(std::string_view html) {
  static const RE2 re("(<strong>)(.*?)([，。！？；：、]+)(</strong>)");
  std::string out(html);
  RE2::GlobalReplace(&out, re, "\\1\\2\\4\\3");
  return out;
}

}  // namespace quillo::convert
