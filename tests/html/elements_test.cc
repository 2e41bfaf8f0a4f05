// The element table's node predicates: where SVG and MathML let HTML in.
#include "html/elements.h"

#include <gtest/gtest.h>

#include <string>

#include "html/fragment.h"

namespace quillo::html {
namespace {

TEST(Elements, IntegrationPointsByNamespaceNameAndEncoding) {
  FragmentDoc doc;
  auto element = [&](std::string_view ns, std::string_view tag, std::string_view encoding = "") {
    Node* n = newElement(doc, tag);
    n->ns = std::string(ns);
    if (!encoding.empty()) setAttr(n, "encoding", encoding);
    return n;
  };
  struct {
    Node* node;
    bool html;  // isHtmlIntegrationPoint
    bool math;  // isMathTextIntegrationPoint
  } cases[] = {
      {element("svg", "foreignObject"), true, false},
      {element("svg", "desc"), true, false},
      {element("svg", "title"), true, false},
      {element("", "title"), false, false},
      {element("svg", "foreignobject"), false, false},
      {element("math", "annotation-xml", "TEXT/html"), true, false},
      {element("math", "annotation-xml", "Application/XHTML+XML"), true, false},
      {element("math", "annotation-xml", "image/svg+xml"), false, false},
      {element("math", "annotation-xml"), false, false},
      {element("math", "mi"), false, true},
      {element("math", "mo"), false, true},
      {element("math", "mn"), false, true},
      {element("math", "ms"), false, true},
      {element("math", "mtext"), false, true},
      {element("math", "mrow"), false, false},
      {element("svg", "mi"), false, false},
      {element("", "mtext"), false, false},
      {textNode(doc, "mi"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node->ns + ":" + c.node->data);
    EXPECT_EQ(isHtmlIntegrationPoint(c.node), c.html);
    EXPECT_EQ(isMathTextIntegrationPoint(c.node), c.math);
  }
  // mglyph and malignmark stay MathML in a text integration point.
  Node* mi = element("math", "mi");
  EXPECT_TRUE(readsAsHtmlBelow(mi, "style"));
  EXPECT_FALSE(readsAsHtmlBelow(mi, "mglyph"));
  EXPECT_FALSE(readsAsHtmlBelow(mi, "malignmark"));
  EXPECT_TRUE(readsAsHtmlBelow(element("svg", "foreignObject"), "malignmark"));
  EXPECT_FALSE(readsAsHtmlBelow(element("math", "mrow"), "style"));
}

// The tag-name rules that differ between writing and parsing: what parses
// empty is more than what is written void; what the tokenizer reads as text
// is not what the serialiser writes raw.
TEST(Elements, TagRulesThatDiffer) {
  EXPECT_TRUE(isVoidElement("br"));
  EXPECT_FALSE(isVoidElement("image"));
  EXPECT_TRUE(isParsedEmpty("image"));
  EXPECT_TRUE(isParsedEmpty("menuitem"));
  EXPECT_TRUE(isParsedEmpty("wbr"));
  EXPECT_FALSE(isParsedEmpty("p"));
  EXPECT_TRUE(isRawTextElement("plaintext"));
  EXPECT_FALSE(readsTextToEndTag("plaintext"));
  EXPECT_TRUE(readsTextToEndTag("textarea"));
  EXPECT_FALSE(isRawTextElement("textarea"));
  EXPECT_TRUE(isRawTextElement("noscript"));
  EXPECT_FALSE(isVoidElement("Br"));  // names are given lower case
  EXPECT_FALSE(isVoidElement(""));
  EXPECT_FALSE(isVoidElement("zzz"));
}

}  // namespace
}  // namespace quillo::html
