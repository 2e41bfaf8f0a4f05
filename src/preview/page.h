// The preview page: a converted article shown as a phone reader sees it, in
// one self-contained HTML file with a light/dark switch.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "theme/theme.h"

namespace quillo::preview {

// The width of the reading column, that of a common phone screen.
inline constexpr int kPreviewWidthPx = 375;

struct PreviewInput {
  std::string ArticleHTML;   // the converted article
  std::string Title;         // shown in the page title; may be empty
  std::string ImageBaseDir;  // where relative image paths start (the article's directory)
  const theme::Theme* Theme = nullptr;  // page and dark-mode background colours
  // The one nonce the page's Content-Security-Policy allows scripts to carry.
  // Article text is fixed before it is drawn, so no article script can bear it.
  std::string ScriptNonce;
};

struct PreviewPage {
  std::string HTML;
  std::vector<std::string> Warnings;  // images that could not be embedded
};

// Builds the page: the article in a 375 px column on the theme's page
// background, local images embedded as data: URIs, and the page's own switch
// script that applies the data-darkmode-color / data-darkmode-bgcolor
// attributes. The policy lets no other script run: no article <script>, no
// inline event handler, no javascript: URL; nothing is loaded from elsewhere
// except remote images the article names. Fails only when the article HTML
// is refused by the parser.
std::expected<PreviewPage, base::Error> BuildPreviewPage(const PreviewInput& input);

// A fresh unpredictable nonce (128 bits, base64).
std::string newScriptNonce();

}  // namespace quillo::preview
