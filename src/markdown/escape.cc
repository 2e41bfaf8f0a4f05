#include "markdown/escape.h"

#include <cmark-gfm/houdini.h>

namespace quillo::markdown {
namespace {

template <class F>
void throughBuffer(std::string& out, std::string_view text, F escape) {
  cmark_strbuf buf;
  cmark_strbuf_init(cmark_get_default_mem_allocator(), &buf, 0);
  escape(&buf, reinterpret_cast<const uint8_t*>(text.data()), static_cast<bufsize_t>(text.size()));
  out.append(reinterpret_cast<const char*>(buf.ptr), static_cast<size_t>(buf.size));
  cmark_strbuf_free(&buf);
}

}  // namespace

// The reference renderer's escaping of text outside secure mode, written
// here so that the many short texts of an article cost no buffer each.
void escapeHtml(std::string& out, std::string_view text) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        continue;
    }
    out.append(text.substr(plain, i - plain));
    out += entity;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

namespace {

// The length of "scheme://[address]" at the start of `url` when its host is
// an IPv6 literal (hex digits, ":" and "." between the brackets), else 0.
// Encoded brackets would make the address a name no resolver knows.
size_t ipv6AuthorityPrefix(std::string_view url) {
  size_t i = 0;
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (url.empty() || !letter(url[0])) return 0;
  while (i < url.size() &&
         (letter(url[i]) || digit(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (url.substr(i, 4) != "://[") return 0;
  size_t j = i + 4;
  while (j < url.size() && (digit(url[j]) || ((url[j] | 0x20) >= 'a' && (url[j] | 0x20) <= 'f') ||
                            url[j] == ':' || url[j] == '.')) {
    ++j;
  }
  return j > i + 4 && j < url.size() && url[j] == ']' ? j + 1 : 0;
}

}  // namespace

void escapeHref(std::string& out, std::string_view url) {
  size_t literal = ipv6AuthorityPrefix(url);
  out.append(url.substr(0, literal));
  throughBuffer(out, url.substr(literal),
                [](cmark_strbuf* buf, const uint8_t* data, bufsize_t size) {
                  houdini_escape_href(buf, data, size);
                });
}

}  // namespace quillo::markdown
