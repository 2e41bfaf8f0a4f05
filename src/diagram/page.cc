#include "diagram/page.h"

#include <nlohmann/json.hpp>

#include "diagram/page_script.h"

namespace quillo::diagram {
namespace {

// The sources as a JSON list that is safe inside a script element: '<'
// never appears, so neither "</script" nor "<!--" can.
std::string sourcesJson(const std::vector<std::string>& sources) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& s : sources) list.push_back(s);
  std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::string diagramPage(const std::vector<std::string>& sources, std::string_view mermaidPath) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
      "<script src=\"" +
      fileUrl(mermaidPath) +
      "\"></script>\n"
      "<script type=\"application/json\" id=\"sources\">" +
      sourcesJson(sources) +
      "</script>\n"
      "</head><body><div id=\"results\"></div>\n<script>";
  page += drawingScript();
  page += "</script>\n</body></html>\n";
  return page;
}

}  // namespace quillo::diagram
