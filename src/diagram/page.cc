#include "diagram/page.h"

#include <nlohmann/json.hpp>
#include <random>

#include "diagram/page_script.h"
#include "diagram/readable_width.h"

namespace quillo::diagram {
namespace {

// JSON made safe inside a script element: '<' never appears, so neither
// "</script" nor "<!--" can.
std::string scriptSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

std::string sourcesJson(const std::vector<std::string>& sources) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& s : sources) list.push_back(s);
  return scriptSafe(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Some shapes are drawn with random wobble: a seeded generator in place of
// Math.random, reset before each diagram (by the drawing script), makes the
// same source give the same drawing wherever it stands in the article.
constexpr std::string_view kSeededRandom =
    "(() => { let state = 1;"
    " window.quilloResetRandom = () => { state = 1; };"
    " Math.random = () => {"
    " state = (state + 0x6d2b79f5) | 0;"
    " let t = Math.imul(state ^ (state >>> 15), 1 | state);"
    " t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;"
    " return ((t ^ (t >>> 14)) >>> 0) / 4294967296; }; })();";

// A fresh nonce per page: the policy runs only the scripts that carry it,
// the page's own, and never a script the drawing library was made to write
// into the page or another local file.
std::string scriptNonce() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string nonce;
  for (int i = 0; i < 4; ++i) {
    for (unsigned word = random(), n = 0; n < 8; ++n, word >>= 4) nonce += kHex[word & 15];
  }
  return nonce;
}

std::string layoutJson() {
  nlohmann::json layout = {{"column", kColumnPixels}, {"label", kSmallestLabelPixels}};
  return layout.dump();
}

}  // namespace

std::string fileUrl(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string diagramPage(const std::vector<std::string>& sources, std::string_view mermaidPath,
                        std::string_view themeVariables) {
  const std::string nonce = scriptNonce();
  const std::string script = "<script nonce=\"" + nonce + "\"";
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
      // Nothing a diagram names (an image, a font, a link) is fetched: the
      // page runs its own scripts and inline styles only.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'nonce-" +
      nonce +
      "'; style-src 'unsafe-inline'; img-src data:; font-src data:\">\n" + script + ">" +
      std::string(kSeededRandom) + "</script>\n" + script + " src=\"" + fileUrl(mermaidPath) +
      "\"></script>\n"
      "<script type=\"application/json\" id=\"sources\">" +
      sourcesJson(sources) +
      "</script>\n"
      // What the drawing script needs to know of the phone's column.
      "<script type=\"application/json\" id=\"layout\">" + layoutJson() +
      "</script>\n<script type=\"application/json\" id=\"theme\">" +
      scriptSafe(themeVariables.empty() ? "{}" : themeVariables) +
      "</script>\n</head><body><div id=\"results\"></div>\n" + script +
      ">";
  page += drawingScript();
  page += "</script>\n</body></html>\n";
  return page;
}

}  // namespace quillo::diagram
