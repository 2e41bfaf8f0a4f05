/*
 * Copies gumbo's output into a FragmentDoc by walking an explicit stack of (gumbo node,
 * destination parent) pairs. Children are pushed last to first, so they are popped, and appended,
 * in document order. Adjacent character data merges into one text node. Attribute names are
 * deduplicated when a rebuilt name could repeat another. A noscript element whose text was cut out
 * of the source takes that text instead of its parsed children.
 */
#include "html/copy_tree.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "html/foreign_attributes.h"
#include "html/source_names.h"

namespace quillo::html {

namespace {

const char* namespaceName(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG:
      return "svg";
    case GUMBO_NAMESPACE_MATHML:
      return "math";
    default:
      return "";
  }
}

void copyAttributes(const GumboElement& el, Node* n) {
  n->attrs.reserve(el.attributes.length);
  bool rebuilt = false;  // a name attrName had to rebuild may repeat another
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    rebuilt = rebuilt || attrNameIsRebuilt(*a);
  }
  // seen only matters when rebuilt is set; otherwise every attribute is copied as gumbo gives it.
  std::set<std::string> seen;
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    std::string name = attrName(*a);
    // The first of two equal names wins, as in the tokenizer.
    if (rebuilt && !seen.insert(name).second) continue;
    std::string ns = attrNamespaceName(a->attr_namespace);
    // Only rebuilt names on non-HTML elements go through foreignAttribute, which returns both the
    // namespace and the local name.
    if (attrNameIsRebuilt(*a) && el.tag_namespace != GUMBO_NAMESPACE_HTML) {
      std::tie(ns, name) = foreignAttribute(el.tag_namespace, name);
    }
    n->attrs.push_back(Attribute{std::move(ns), std::move(name), base::toValidUtf8(a->value)});
  }
}

void appendCopy(FragmentDoc& doc, Node* parent, const GumboNode* g, const NoscriptText* noscript,
                const char* source, std::vector<std::pair<const GumboNode*, Node*>>& stack) {
  switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: {
      // Adjacent character data is one text node in the standard's tree.
      // The parser's reference decoder overflows past 2^31 and can write
      // bytes that are not UTF-8 where U+FFFD belongs (in attribute values
      // too), so they are repaired here.
      Node* last = parent->lastChild();
      if (last != nullptr && last->isText()) {
        last->data += base::toValidUtf8(g->v.text.text);
      } else {
        appendChild(parent, textNode(doc, base::toValidUtf8(g->v.text.text)));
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
      copyAttributes(el, n);
      appendChild(parent, n);
      // When the end of its start tag is found in the cut-out map, the noscript element gets that
      // text as its only child (no child when it is empty), and its parsed children are skipped.
      // When it is not found, the children are copied as usual.
      if (noscript != nullptr && isHtmlNoscript(g)) {
        auto it = noscript->rawText.find(startTagEnd(g, source));
        if (it != noscript->rawText.end()) {
          if (!it->second.empty()) appendChild(n, textNode(doc, it->second));
          return;
        }
      }
      // Pushed last to first so that the first child is popped next, which keeps document order
      // without recursion.
      for (unsigned i = el.children.length; i > 0; --i) {
        stack.emplace_back(static_cast<const GumboNode*>(el.children.data[i - 1]), n);
      }
      return;
    }
    // A document node adds nothing to the fragment.
    case GUMBO_NODE_DOCUMENT:
      return;
  }
}

}  // namespace

void copyGumboTree(const GumboOutput& output, const NoscriptText* noscript, const char* source,
                   FragmentDoc& doc) {
  std::vector<std::pair<const GumboNode*, Node*>> stack;
  // Only the root's children are copied; the root element itself is not.
  const GumboVector& top = output.root->v.element.children;
  for (unsigned i = top.length; i > 0; --i) {
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i - 1]), doc.root());
  }
  while (!stack.empty()) {
    // The pair is copied and popped before appendCopy pushes the node's children onto the same
    // stack.
    auto [g, parent] = stack.back();
    stack.pop_back();
    appendCopy(doc, parent, g, noscript, source, stack);
  }
}

}  // namespace quillo::html
