// The floor for a large document: a process that renders the Markdown file
// with the Markdown library, parses that HTML once with gumbo (as a fragment
// of a body, as the conversion does) and writes the tree back out. A
// conversion does at least this much work.
//
// usage: parse_floor FILE.md
#include <gumbo.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "markdown_reference.h"
#include "read_input.h"

namespace {

// A void element is written as an opening tag alone; its children are never visited.
bool isVoid(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// In text, &, < and > are escaped. In an attribute value only & and " are escaped, because values
// are written inside double quotes.
void escape(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += attribute ? "<" : "&lt;";
        break;
      case '>':
        out += attribute ? ">" : "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
}

void serialise(std::string& out, const GumboNode* node) {
  // Comments are dropped. Every other non-element node has its text written out escaped.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
    if (node->type != GUMBO_NODE_COMMENT) escape(out, node->v.text.text, false);
    return;
  }
  const GumboElement& element = node->v.element;
  // An element with an unrecognised tag is written under the name "unknown".
  const char* name =
      element.tag == GUMBO_TAG_UNKNOWN ? "unknown" : gumbo_normalized_tagname(element.tag);
  out += '<';
  out += name;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    out += ' ';
    out += attribute->name;
    out += "=\"";
    escape(out, attribute->value, true);
    out += '"';
  }
  out += '>';
  if (isVoid(element.tag)) return;
  for (unsigned i = 0; i < element.children.length; ++i) {
    serialise(out, static_cast<const GumboNode*>(element.children.data[i]));
  }
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse_floor FILE.md\n");
    return 2;
  }
  std::string html = quillo::bench::renderWithCmark(quillo::bench::readInputOrDie(argv[1]));
  // These are the same parse options as the gumbo floor in the benchmark suite: a body fragment
  // with no error collection.
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;
  GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
  std::string out;
  // The output buffer is reserved at 1.25 times the HTML size.
  out.reserve(html.size() + html.size() / 4);
  const GumboNode* root = parsed->root;
  // The fragment root itself is not written; only its children are.
  for (unsigned i = 0; i < root->v.element.children.length; ++i) {
    serialise(out, static_cast<const GumboNode*>(root->v.element.children.data[i]));
  }
  // The output holds its own copies of all text, so the tree can be freed before writing.
  gumbo_destroy_output(&options, parsed);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
