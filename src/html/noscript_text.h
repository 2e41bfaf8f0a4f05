// Parsing with scripting enabled, which gumbo cannot: there a noscript
// element holds its source text verbatim, where gumbo builds markup inside
// it. The source text of each noscript is cut out and the rest parsed again.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "html/gumbo_parse.h"

namespace quillo::html {

struct NoscriptText {
  std::string input;                      // the source with noscript contents removed
  std::map<size_t, std::string> rawText;  // start-tag end offset in `input` -> contents
};

// Parses `html` with each noscript's contents cut out into `state`. `used`
// tells whether any was: then the tree's source offsets are into
// `state.input`, else into `html`.
GumboTree parseWithRawNoscript(std::string_view html, NoscriptText& state, bool& used);

// Whether `n` is an HTML noscript element from a start tag in the source.
bool isHtmlNoscript(const GumboNode* n);

// Where the start tag of element `n` ends, as an offset from `base`, the
// text that was parsed.
size_t startTagEnd(const GumboNode* n, const char* base);

}  // namespace quillo::html
