// Moves CJK punctuation that ends a bold text out of it: the WeChat editor
// renders a bold full-width comma or full stop noticeably heavier.
#pragma once

#include <string>
#include <string_view>

namespace quillo::convert {

// Every "<strong>…，</strong>" on one line becomes "<strong>…</strong>，" for
// a run of the marks ，。！？；：、 right before "</strong>". Bold elements
// with attributes, and bold text broken by a line feed, are left alone.
std::string fixCJKBoldPunctuation(std::string_view html);

}  // namespace quillo::convert
