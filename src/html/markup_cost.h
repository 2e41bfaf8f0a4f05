// A cheap look at markup before it reaches the parser. Two shapes of input
// make the HTML5 tree builder slow beyond use: a tag with a huge number of
// attributes (each is compared with all earlier ones) and very deep nesting
// (scope checks walk the open elements for every new block). Both are
// measured here in one linear pass so they can be refused up front.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillo::html {

struct MarkupCost {
  size_t attributeWork = 0;  // sum over start tags of (attributes)^2
  size_t largestTag = 0;     // the most attributes in one start tag
  size_t depth = 0;          // an estimate of the deepest element nesting
};

// Reads start and end tags roughly as the tokenizer does (comments and raw
// text skipped) and follows the common implied end tags (a new paragraph,
// list item or cell ends the open one), so ordinary markup is estimated
// closely; unusual misnesting may be counted deeper than it parses. Stops
// counting once the depth passes `depthLimit`.
MarkupCost measureMarkup(std::string_view html, size_t depthLimit);

}  // namespace quillo::html
