#include "preview/page.h"

#include <cctype>
#include <random>

#include "base/base64.h"
#include "html/fragment.h"
#include "markdown/escape.h"
#include "preview/images.h"

namespace quillo::preview {
namespace {

// Used when a theme has no page colour, or one that is not a plain value.
constexpr std::string_view kLightBackground = "#ffffff";
// The dark reading mode's page colour in the WeChat apps.
constexpr std::string_view kDarkBackground = "#191919";

// Applies or removes the dark colours. It saves each element's own inline
// colours first so switching back restores them exactly. "#dark" in the
// address starts in dark mode and "#screenshot" hides the switch, so both
// can be rendered by a headless browser without clicks.
// It runs from <head> once the document is parsed, so no article markup
// (such as an unclosed raw-text element) can swallow it.
constexpr std::string_view kSwitchScript =
    R"JS(document.addEventListener('DOMContentLoaded', function () {
  var root = document.documentElement;
  var button = document.getElementById('quillo-mode');
  var nodes = document.querySelectorAll('[data-darkmode-color],[data-darkmode-bgcolor]');
  var saved = [];
  for (var i = 0; i < nodes.length; i++) {
    saved.push([nodes[i].style.color, nodes[i].style.backgroundColor]);
  }
  function apply(dark) {
    root.setAttribute('data-mode', dark ? 'dark' : 'light');
    for (var i = 0; i < nodes.length; i++) {
      var n = nodes[i];
      var color = n.getAttribute('data-darkmode-color');
      var bg = n.getAttribute('data-darkmode-bgcolor');
      n.style.color = dark && color !== null ? color : saved[i][0];
      n.style.backgroundColor = dark && bg !== null ? bg : saved[i][1];
    }
    button.textContent = dark ? '浅色' : '深色';
  }
  button.addEventListener('click', function () {
    apply(root.getAttribute('data-mode') !== 'dark');
  });
  if (location.hash.indexOf('screenshot') >= 0) root.setAttribute('data-screenshot', '');
  apply(location.hash.indexOf('dark') >= 0);
});
)JS";

std::string escapeText(std::string_view s) {
  std::string out;
  markdown::escapeHtml(out, s);
  return out;
}

// A theme value goes into a stylesheet: only plain colour spellings pass, so
// no value can close the rule or the <style> element.
std::string safeColor(const std::string* value, std::string_view fallback) {
  if (value == nullptr || value->empty() || value->size() > 64) return std::string(fallback);
  for (char c : *value) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '(' || c == ')' ||
              c == ',' || c == '.' || c == '%' || c == ' ';
    if (!ok) return std::string(fallback);
  }
  return *value;
}

std::string pageStyle(const theme::Theme* theme) {
  std::string light(kLightBackground), dark(kDarkBackground);
  if (theme != nullptr) {
    light = safeColor(theme::paletteText(theme->Colors, "background"), kLightBackground);
    if (const theme::Palette* palette = theme->Darkmode()) {
      dark = safeColor(theme::paletteText(*palette, "background"), kDarkBackground);
    }
  }
  std::string width = std::to_string(kPreviewWidthPx);
  return "html,body{margin:0;padding:0}"
         "body{background:" +
         light +
         "}"
         "html[data-mode=dark] body{background:" +
         dark +
         "}"
         "#quillo-article{box-sizing:border-box;width:" +
         width +
         "px;max-width:100%;"
         "min-height:100vh;margin:0 auto;padding:20px 16px;overflow-wrap:break-word;"
         "background:" +
         light +
         "}"
         "html[data-mode=dark] #quillo-article{background:" +
         dark +
         "}"
         "#quillo-article img{max-width:100%}"
         "#quillo-mode{position:fixed;right:12px;bottom:12px;z-index:2147483647;"
         "padding:6px 12px;border:1px solid #888;border-radius:16px;background:#fff;"
         "color:#333;font:14px sans-serif;cursor:pointer}"
         "html[data-screenshot] #quillo-mode{display:none}";
}

// The node after `n`'s whole subtree within `root`, or nullptr.
html::Node* afterSubtree(const html::Node* n, const html::Node* root) {
  for (; n != nullptr && n != root; n = n->parent()) {
    if (n->nextSibling() != nullptr) return n->nextSibling();
  }
  return nullptr;
}

// The page's policy cannot stop everything an article's markup does on its
// own: a meta refresh leaves the page, <base> redirects every relative
// address, <link rel=prefetch> is fetched, and a form submits elsewhere. The
// first three go; a form's content stays, without the form.
void dropNavigation(html::FragmentDoc& doc) {
  html::Node* root = html::fragmentRoot(doc);
  html::Node* n = root->firstChild();
  while (n != nullptr) {
    const bool form = n->isElement("form");
    if (!form && !n->isElement("meta") && !n->isElement("base") && !n->isElement("link")) {
      n = html::nextInSubtree(n, root);
      continue;
    }
    html::Node* next = form && n->firstChild() != nullptr ? n->firstChild() : afterSubtree(n, root);
    html::Node* parent = n->parent();
    if (form) {
      while (html::Node* child = n->firstChild()) {
        html::removeChild(n, child);
        html::insertBefore(parent, child, n);
      }
    }
    html::removeChild(parent, n);
    n = next;
  }
}

}  // namespace

std::string newScriptNonce() {
  std::random_device device;
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = device();
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return base::base64Encode(bytes);
}

std::expected<PreviewPage, base::Error> BuildPreviewPage(const PreviewInput& input) {
  auto doc = html::newFragmentDoc(input.ArticleHTML);
  if (!doc) return std::unexpected(doc.error());
  PreviewPage page;
  dropNavigation(*doc);
  page.Warnings = embedLocalImages(*doc, input.ImageBaseDir);
  auto article = html::renderFragment(*doc);
  if (!article) return std::unexpected(article.error());

  const std::string nonce = escapeText(input.ScriptNonce);
  std::string& out = page.HTML;
  out += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  // First in <head>, before anything the article brings, so it governs all of it.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'nonce-" +
      nonce +
      "'; style-src 'unsafe-inline'; "
      "img-src data: https: http:; font-src data:; base-uri 'none'; form-action 'none'\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  out += "<title>" + escapeText(input.Title.empty() ? "预览" : input.Title) + "</title>\n";
  out += "<style>" + pageStyle(input.Theme) + "</style>\n";
  out += "<script nonce=\"" + nonce + "\">" + std::string(kSwitchScript) + "</script>\n";
  out += "</head>\n<body>\n";
  // The switch comes before the article, so an article element with the
  // same id cannot take its place in getElementById.
  out += "<button id=\"quillo-mode\" type=\"button\">深色</button>\n";
  out += "<main id=\"quillo-article\">" + *article + "</main>\n";
  out += "</body>\n</html>\n";
  return page;
}

}  // namespace quillo::preview
