// Attribute namespaces and names in SVG and MathML content.
#pragma once

#include <gumbo.h>

#include <string>
#include <utility>

namespace quillo::html {

// "xlink", "xml", "xmlns", or "" for an attribute without namespace.
const char* attrNamespaceName(GumboAttributeNamespaceEnum ns);

// The namespace and name the parser gives `name` as an attribute of an SVG
// or MathML element ("xlink:href", "viewBox").
std::pair<std::string, std::string> foreignAttribute(GumboNamespaceEnum ns,
                                                     const std::string& name);

}  // namespace quillo::html
