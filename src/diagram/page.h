// The local page that headless Chromium opens to draw an article's diagrams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::diagram {

// A complete HTML page that loads the drawing library from the local file
// `mermaidPath` (absolute) and draws `sources` in order. The sources travel
// as a JSON list inside a script element, escaped so that no source text
// can end the element; so do `themeVariables`, a JSON object of the drawing
// library's theme variables (theme_variables.h), or empty for its own. A
// content security policy keeps the page from
// fetching anything and runs only its own scripts (a fresh nonce each page).
std::string diagramPage(const std::vector<std::string>& sources, std::string_view mermaidPath,
                        std::string_view themeVariables);

// `path` as a file:// URL, with every byte other than unreserved ones and
// '/' percent-encoded.
std::string fileUrl(std::string_view path);

}  // namespace quillo::diagram
