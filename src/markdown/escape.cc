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

void escapeHtml(std::string& out, std::string_view text) {
  throughBuffer(out, text, [](cmark_strbuf* buf, const uint8_t* data, bufsize_t size) {
    houdini_escape_html0(buf, data, size, 0);
  });
}

void escapeHref(std::string& out, std::string_view url) {
  throughBuffer(out, url, [](cmark_strbuf* buf, const uint8_t* data, bufsize_t size) {
    houdini_escape_href(buf, data, size);
  });
}

}  // namespace quillo::markdown
