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

void escapeHref(std::string& out, std::string_view url) {
  throughBuffer(out, url, [](cmark_strbuf* buf, const uint8_t* data, bufsize_t size) {
    houdini_escape_href(buf, data, size);
  });
}

}  // namespace quillo::markdown
