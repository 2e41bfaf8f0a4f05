// Node helpers: building, moving and replacing nodes, attributes, text content.
#include <gtest/gtest.h>

#include <string>

#include "html/fragment.h"

namespace quillo::html {
namespace {

// When parsing fails the failure is recorded and an empty document is returned, so the test can
// still run its remaining checks.
FragmentDoc parse(std::string_view html) {
  auto doc = newFragmentDoc(html);
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : FragmentDoc();
}

std::string render(const FragmentDoc& doc) {
  auto out = renderFragment(doc);
  EXPECT_TRUE(out.has_value());
  // A failed render records the failure and yields "", which then also fails the caller's
  // comparison.
  return out ? *out : "";
}

// Writes the single node n, with everything below it, into a fresh string.
std::string renderOne(const Node* n) {
  std::string out;
  EXPECT_TRUE(renderNode(n, out).has_value());
  return out;
}

// Even empty markup gives a body root, which has no parent and writes as nothing.
TEST(Tree, EmptyTextGivesRootWithoutChildren) {
  FragmentDoc doc = parse("");
  Node* root = fragmentRoot(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isElement("body"));
  EXPECT_EQ(root->firstChild(), nullptr);
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(render(doc), "");
}

// New nodes start with no parent; a styled element gets one style attribute with no namespace.
TEST(Tree, NewNodesAreDetachedAndWrittenAsBuilt) {
  FragmentDoc doc;
  Node* p = newStyledElement(doc, "p", "color: red");
  Node* t = textNode(doc, "a < b & \"c\"");
  EXPECT_EQ(p->parent(), nullptr);
  EXPECT_EQ(p->kind, NodeKind::kElement);
  EXPECT_EQ(p->ns, "");
  ASSERT_EQ(p->attrs.size(), 1u);
  EXPECT_EQ(p->attrs[0].ns, "");
  EXPECT_EQ(p->attrs[0].key, "style");
  EXPECT_EQ(t->data, "a < b & \"c\"");  // escaping happens only when written
  appendChild(p, t);
  appendChild(doc.root(), p);
  appendChild(doc.root(), newElement(doc, "hr"));
  // Escaping happens when the tree is written: < and & become entities, quotes in text become
  // &#34;, and the void hr is written as <hr/>.
  EXPECT_EQ(render(doc), "<p style=\"color: red\">a &lt; b &amp; &#34;c&#34;</p><hr/>");
}

TEST(Tree, MoveChildrenKeepsOrderBehindExistingChildren) {
  FragmentDoc doc = parse("<div id=from><i>1</i>2<!--3--></div><div id=to><b>0</b></div><p></p>");
  Node* from = doc.root()->firstChild();
  Node* to = from->nextSibling();
  Node* empty = to->nextSibling();
  // The empty paragraph has no children to move, so both it and the target stay as they were.
  moveChildren(empty, to);  // nothing to move: nothing changes
  EXPECT_EQ(render(doc),
            "<div id=\"from\"><i>1</i>2<!--3--></div><div id=\"to\"><b>0</b></div><p></p>");
  // from's children go after to's own b, in their old order, while from itself stays in place with
  // no children.
  moveChildren(from, to);
  EXPECT_EQ(from->firstChild(), nullptr);
  EXPECT_EQ(from->parent(), doc.root());
  EXPECT_EQ(render(doc),
            "<div id=\"from\"></div><div id=\"to\"><b>0</b><i>1</i>2<!--3--></div><p></p>");
  // The sibling links stay consistent in both directions.
  EXPECT_EQ(to->lastChild()->prevSibling()->prevSibling()->prevSibling(), to->firstChild());
}

TEST(Tree, ReplaceNodePutsReplacementInPlace) {
  FragmentDoc doc = parse("<p>a</p><ul><li>x</li></ul><p>b</p>");
  Node* ul = doc.root()->firstChild()->nextSibling();
  Node* section = newStyledElement(doc, "section", "margin: 0");
  // The children are moved before the replacement because replaceNode leaves them on the replaced
  // node, as the next test shows.
  moveChildren(ul, section);
  replaceNode(ul, section);
  EXPECT_EQ(render(doc), "<p>a</p><section style=\"margin: 0\"><li>x</li></section><p>b</p>");
  // The replaced node is unlinked from both its parent and its old siblings.
  EXPECT_EQ(ul->parent(), nullptr);
  EXPECT_EQ(ul->nextSibling(), nullptr);

  // A node without a parent is left alone, and so is the replacement.
  Node* detached = newElement(doc, "div");
  Node* other = newElement(doc, "span");
  replaceNode(detached, other);
  EXPECT_EQ(other->parent(), nullptr);
  EXPECT_EQ(render(doc), "<p>a</p><section style=\"margin: 0\"><li>x</li></section><p>b</p>");
}

TEST(Tree, ReplacedNodeKeepsItsChildrenAndStaysUsable) {
  FragmentDoc doc = parse("<div><p>x</p></div>");
  Node* div = doc.root()->firstChild();
  Node* p = div->firstChild();
  replaceNode(div, newElement(doc, "hr"));
  EXPECT_EQ(render(doc), "<hr/>");
  EXPECT_EQ(p->parent(), div);  // a stage may still visit nodes it matched before
  // The paragraph is removed from div before it is appended, because appendChild aborts on a node
  // that is still attached.
  removeChild(div, p);
  appendChild(doc.root(), p);
  EXPECT_EQ(render(doc), "<hr/><p>x</p>");
}

TEST(Tree, InsertBeforeAndRemove) {
  FragmentDoc doc = parse("<b>1</b><b>3</b>");
  Node* first = doc.root()->firstChild();
  Node* third = first->nextSibling();
  insertBefore(doc.root(), textNode(doc, "2"), third);
  insertBefore(doc.root(), textNode(doc, "0"), first);
  // A null reference node appends at the end.
  insertBefore(doc.root(), textNode(doc, "4"), nullptr);
  EXPECT_EQ(render(doc), "0<b>1</b>2<b>3</b>4");
  removeChild(doc.root(), doc.root()->firstChild());
  removeChild(doc.root(), doc.root()->lastChild());
  removeChild(doc.root(), third);
  EXPECT_EQ(render(doc), "<b>1</b>2");
  EXPECT_EQ(doc.root()->lastChild()->prevSibling(), first);
}

TEST(TreeDeath, MisuseOfLinksAborts) {
  FragmentDoc doc = parse("<p>a</p><p>b</p>");
  Node* a = doc.root()->firstChild();
  Node* b = a->nextSibling();
  FragmentDoc other;
  // Each misuse aborts with a message containing the given words.
  EXPECT_DEATH(appendChild(b, a), "still attached");
  EXPECT_DEATH(removeChild(a, b), "not a child");
  EXPECT_DEATH(appendChild(doc.root(), newElement(other, "i")), "another document");
  EXPECT_DEATH(
      {
        removeChild(doc.root(), a);
        appendChild(a->firstChild(), a);
      },
      "below itself");
}

TEST(Attributes, FirstMatchReadsAndWritesAppendAtTheEnd) {
  FragmentDoc doc;
  Node* n = newElement(doc, "a");
  // Entries are namespace, key, value; "href" occurs three times and "style" once.
  n->attrs = {{"xlink", "href", "ns"}, {"", "href", "u"}, {"", "style", "s"}, {"", "href", "v"}};
  // The first entry whose key matches is returned, whatever its namespace.
  EXPECT_EQ(getAttr(n, "href"), "ns");  // namespace is not considered
  EXPECT_EQ(getAttr(n, "missing"), "");
  EXPECT_FALSE(hasAttr(n, "missing"));
  EXPECT_TRUE(hasAttr(n, "style"));
  EXPECT_EQ(getAttr(n, "HREF"), "");  // keys compare exactly

  // An existing key is overwritten in place, while a new key is appended with no namespace.
  setAttr(n, "style", "t");
  setAttr(n, "data-x", "1");
  ASSERT_EQ(n->attrs.size(), 5u);
  EXPECT_EQ(n->attrs[2].val, "t");  // an existing attribute keeps its place
  EXPECT_EQ(n->attrs[4].key, "data-x");
  EXPECT_EQ(n->attrs[4].ns, "");
  // Duplicate keys are written as stored, and the namespaced one as xlink:href.
  EXPECT_EQ(renderOne(n),
            "<a xlink:href=\"ns\" href=\"u\" style=\"t\" href=\"v\" data-x=\"1\"></a>");
}

TEST(Attributes, ParsedValuesAreUnescapedAndRewritten) {
  // Entities are decoded when parsed; on writing, quotes become &#39; and &#34; and & becomes
  // &amp;.
  FragmentDoc doc = parse("<img alt='it&#39;s &quot;x&quot;' src=a.png>");
  Node* img = doc.root()->firstChild();
  EXPECT_EQ(getAttr(img, "alt"), "it's \"x\"");
  setAttr(img, "style", "a&b");
  EXPECT_EQ(render(doc), "<img alt=\"it&#39;s &#34;x&#34;\" src=\"a.png\" style=\"a&amp;b\"/>");
}

TEST(TextContent, ConcatenatesTextBelowANode) {
  FragmentDoc doc = parse("<p>a<b>b<!--no--><i>c</i></b>d</p>e<script>f</script>");
  // Comment text is left out, so the paragraph gives "abcd".
  EXPECT_EQ(textContent(doc.root()->firstChild()), "abcd");
  // Text inside script counts too, giving "abcdef" for the whole fragment.
  EXPECT_EQ(textContent(doc.root()), "abcdef");
  // The last child is the script, and its first child is the text "f".
  EXPECT_EQ(textContent(doc.root()->lastChild()->firstChild()),
            "");  // a text node has no text below
  FragmentDoc empty;
  EXPECT_EQ(textContent(empty.root()), "");
}

TEST(Tree, DocumentMoveKeepsNodesValid) {
  FragmentDoc doc = parse("<p>x</p>");
  Node* p = doc.root()->firstChild();
  // Moving the document keeps node pointers taken before the move valid, and nodes created through
  // the moved document can be appended to them.
  FragmentDoc moved = std::move(doc);
  appendChild(p, newElement(moved, "br"));
  EXPECT_EQ(render(moved), "<p>x<br/></p>");
}

}  // namespace
}  // namespace quillo::html
