#include "html/foreign_attributes.h"

#include "html/gumbo_nodes.h"
#include "html/gumbo_parse.h"

namespace quillo::html {

const char* attrNamespaceName(GumboAttributeNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return "xlink";
    case GUMBO_ATTR_NAMESPACE_XML:
      return "xml";
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return "xmlns";
    default:
      return "";
  }
}

// The parser adjusts such names from the name as read and offers no other
// way to apply its table, so a name rebuilt from the source is adjusted by
// letting it read the name again on its own. Only rebuilt names come here,
// which ordinary markup never has.
std::pair<std::string, std::string> foreignAttribute(GumboNamespaceEnum ns,
                                                     const std::string& name) {
  const std::string snippet = (ns == GUMBO_NAMESPACE_SVG ? "<svg " : "<math ") + name + ">";
  GumboTree tree = parseWithGumbo(snippet);
  if (tree.output != nullptr && tree.output->root->v.element.children.length > 0) {
    auto* el = static_cast<const GumboNode*>(tree.output->root->v.element.children.data[0]);
    if (isElementNode(el) && el->v.element.attributes.length > 0) {
      auto* a = static_cast<const GumboAttribute*>(el->v.element.attributes.data[0]);
      return {attrNamespaceName(a->attr_namespace), a->name};
    }
  }
  return {"", name};
}

}  // namespace quillo::html
