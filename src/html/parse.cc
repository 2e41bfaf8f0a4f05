// newFragmentDoc: gumbo's HTML5 fragment parse in a `body` context, copied
// into a tree we own and can edit; gumbo's own output is freed right away.
#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "html/fragment.h"

namespace quillo::html {

namespace {

struct OutputDeleter {
  void operator()(GumboOutput* out) const { gumbo_destroy_output(&kGumboDefaultOptions, out); }
};
using OutputPtr = std::unique_ptr<GumboOutput, OutputDeleter>;

OutputPtr parseWithGumbo(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  // We never read the parse errors; recording them only costs memory on
  // badly broken input.
  options.max_errors = 0;
  return OutputPtr(gumbo_parse_with_options(&options, html.data(), html.size()));
}

// Replaces what the tokenizer would: NUL and bytes that are not UTF-8 become
// U+FFFD, line breaks become line feeds. Upper-case ASCII is folded when asked.
std::string cleanText(std::string_view s, bool foldCase) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\0') {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    size_t len = base::utf8SequenceLength(s.substr(i));
    if (len == 0) {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (len == 1) {
      out += c;
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// The tag name as written in the source start tag ("<Foo bar>" gives "Foo").
std::string_view sourceTagName(const GumboStringPiece& tag) {
  std::string_view s(tag.data, tag.length);
  if (!s.empty() && s[0] == '<') s.remove_prefix(1);
  if (!s.empty() && s[0] == '/') s.remove_prefix(1);
  size_t end = s.find_first_of("\t\n\f\r />");
  return s.substr(0, end);
}

std::string tagName(const GumboElement& el) {
  std::string_view source = sourceTagName(el.original_tag);
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG && !source.empty()) {
    GumboStringPiece piece{source.data(), source.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  return cleanText(source, /*foldCase=*/true);
}

const char* namespaceName(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return "svg";
    case GUMBO_NAMESPACE_MATHML: return "math";
    default: return "";
  }
}

const char* attrNamespaceName(GumboAttributeNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink";
    case GUMBO_ATTR_NAMESPACE_XML: return "xml";
    case GUMBO_ATTR_NAMESPACE_XMLNS: return "xmlns";
    default: return "";
  }
}

bool isElementNode(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

bool isHtmlNoscript(const GumboNode* n) {
  return isElementNode(n) && n->v.element.tag == GUMBO_TAG_NOSCRIPT &&
         n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         n->v.element.original_tag.length > 0;
}

// Calls f(node) for every node below `top`, in document order, without recursion.
template <class F>
void forEachNode(const GumboNode* top, F&& f) {
  std::vector<const GumboNode*> stack;
  auto pushChildren = [&](const GumboNode* n) {
    if (!isElementNode(n)) return;
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    }
  };
  pushChildren(top);
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    f(n);
    pushChildren(n);
  }
}

// Where the raw text of a noscript element ends: at the first "</noscript"
// followed by a tag-name terminator, or at the end of the input.
size_t rawTextEnd(std::string_view input, size_t from) {
  static constexpr std::string_view kName = "noscript";
  for (size_t i = input.find("</", from); i != std::string_view::npos; i = input.find("</", i + 1)) {
    size_t nameEnd = i + 2 + kName.size();
    if (nameEnd >= input.size()) break;
    bool same = true;
    for (size_t k = 0; k < kName.size() && same; ++k) {
      char c = input[i + 2 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kName[k];
    }
    if (same && std::strchr("\t\n\f\r />", input[nameEnd]) != nullptr && input[nameEnd] != '\0') {
      return i;
    }
  }
  return input.size();
}

// Our documents are parsed with scripting enabled, where a noscript element
// holds its source text verbatim; gumbo only parses with scripting disabled
// and builds markup inside it. So the source text of each noscript is cut
// out and the rest parsed again, until no noscript with content is left.
// Revealing one noscript can change what follows it, hence the rounds; on a
// hostile input that needs more than a few, the noscripts still left keep
// gumbo's reading, so the cost stays a small multiple of one parse.
struct NoscriptText {
  std::string input;                      // the source with noscript contents removed
  std::map<size_t, std::string> rawText;  // start-tag end offset in `input` -> contents
};

constexpr int kMaxNoscriptRounds = 8;

size_t startTagEnd(const GumboNode* n, const char* base) {
  const GumboStringPiece& tag = n->v.element.original_tag;
  return static_cast<size_t>(tag.data - base) + tag.length;
}

OutputPtr parseWithRawNoscript(std::string_view html, NoscriptText& state, bool& used) {
  OutputPtr out = parseWithGumbo(html);
  used = false;
  for (int round = 0; out != nullptr; ++round) {
    std::string_view input = used ? std::string_view(state.input) : html;
    std::vector<size_t> pending;
    forEachNode(out->root, [&](const GumboNode* n) {
      if (!isHtmlNoscript(n)) return;
      size_t at = startTagEnd(n, input.data());
      if (!state.rawText.contains(at)) pending.push_back(at);
    });
    if (pending.empty()) return out;
    std::sort(pending.begin(), pending.end());

    // Cut [start, end) ranges, in order, none inside an earlier one.
    std::vector<std::pair<size_t, size_t>> cuts;
    for (size_t at : pending) {
      if (!cuts.empty() && at < cuts.back().second) continue;
      cuts.emplace_back(at, rawTextEnd(input, at));
    }
    std::map<size_t, std::string> shifted;
    std::string next;
    next.reserve(input.size());
    size_t pos = 0, removed = 0;
    auto keepUntil = [&](size_t limit) {
      // Earlier entries move left by what was removed before them.
      for (auto it = state.rawText.lower_bound(pos); it != state.rawText.end() && it->first <= limit;
           it = state.rawText.erase(it)) {
        shifted.emplace(it->first - removed, std::move(it->second));
      }
      next.append(input.substr(pos, limit - pos));
    };
    for (auto [start, end] : cuts) {
      keepUntil(start);
      shifted.emplace(start - removed, cleanText(input.substr(start, end - start), false));
      removed += end - start;
      pos = end;
    }
    keepUntil(input.size());
    state.rawText = std::move(shifted);
    state.input = std::move(next);
    used = true;
    if (round + 1 >= kMaxNoscriptRounds) return parseWithGumbo(state.input);
    out = parseWithGumbo(state.input);
  }
  return out;
}

void appendCopy(FragmentDoc& doc, Node* parent, const GumboNode* g, const NoscriptText* noscript,
                const char* base, std::vector<std::pair<const GumboNode*, Node*>>& stack) {
  switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: {
      // Adjacent character data is one text node in the standard's tree.
      Node* last = parent->lastChild();
      if (last != nullptr && last->isText()) {
        last->data += g->v.text.text;
      } else {
        appendChild(parent, textNode(doc, g->v.text.text));
      }
      return;
    }
    case GUMBO_NODE_COMMENT:
      appendChild(parent, newComment(doc, g->v.text.text));
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = g->v.element;
      Node* n = newElement(doc, tagName(el));
      n->ns = namespaceName(el.tag_namespace);
      n->attrs.reserve(el.attributes.length);
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        n->attrs.push_back(Attribute{attrNamespaceName(a->attr_namespace), a->name, a->value});
      }
      appendChild(parent, n);
      if (noscript != nullptr && isHtmlNoscript(g)) {
        auto it = noscript->rawText.find(startTagEnd(g, base));
        if (it != noscript->rawText.end()) {
          if (!it->second.empty()) appendChild(n, textNode(doc, it->second));
          return;
        }
      }
      for (unsigned i = el.children.length; i > 0; --i) {
        stack.emplace_back(static_cast<const GumboNode*>(el.children.data[i - 1]), n);
      }
      return;
    }
    case GUMBO_NODE_DOCUMENT:
      return;
  }
}

}  // namespace

std::expected<FragmentDoc, base::Error> newFragmentDoc(std::string_view html) {
  // Gumbo counts positions in 32 bits.
  if (html.size() >= std::numeric_limits<unsigned int>::max()) {
    return std::unexpected(base::errorf(
        "parse html fragment: input of %zu bytes is larger than the parser accepts", html.size()));
  }
  NoscriptText noscript;
  bool rewritten = false;
  OutputPtr out = parseWithRawNoscript(html, noscript, rewritten);
  if (out == nullptr || out->root == nullptr) {
    return std::unexpected(base::newError("parse html fragment: the parser produced no tree"));
  }
  const char* source = rewritten ? noscript.input.data() : html.data();

  FragmentDoc doc;
  std::vector<std::pair<const GumboNode*, Node*>> stack;
  const GumboVector& top = out->root->v.element.children;
  for (unsigned i = top.length; i > 0; --i) {
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i - 1]), doc.root());
  }
  while (!stack.empty()) {
    auto [g, parent] = stack.back();
    stack.pop_back();
    appendCopy(doc, parent, g, rewritten ? &noscript : nullptr, source, stack);
  }
  return doc;
}

}  // namespace quillo::html
