#include "markdown/renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace quillo::markdown {
namespace {

// Unsafe: raw HTML and every link scheme pass through, since container
// blocks arrive as raw HTML. Invalid UTF-8 is replaced so that every later
// stage sees well-formed text.
constexpr int kParseOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

// The tag filter is left out on purpose: articles may hold any raw HTML.
constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};

}  // namespace

Renderer::Renderer(WriterOptions options) : options_(options) {
  cmark_gfm_core_extensions_ensure_registered();
}

std::expected<std::string, base::Error> Renderer::markdownToHTML(std::string_view markdown) const {
  cmark_parser* parser = cmark_parser_new(kParseOptions);
  if (parser == nullptr) return std::unexpected(base::newError("markdown convert: no parser"));
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  if (document == nullptr) {
    return std::unexpected(base::newError("markdown convert: the parser produced no document"));
  }
  std::string html = writeHTML(document, options_, highlighter_);
  cmark_node_free(document);
  return html;
}

}  // namespace quillo::markdown
