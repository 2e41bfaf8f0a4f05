// Selector compilation and matching over parsed fragments.
#include "html/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::html {
namespace {

// Each match written as its tag and, when present, its id: "p#a".
std::string describe(const std::vector<Node*>& nodes) {
  // Matches are joined with single spaces and a separator goes only between two of them, so an
  // empty match list gives "", which is what the cases expecting no match compare against.
  std::string out;
  for (const Node* n : nodes) {
    if (!out.empty()) out += ' ';
    out += n->data;
    // The id is added only when the attribute exists, so an element without one, such as the tbody
    // the parser adds in the positional test, shows as its bare tag.
    if (hasAttr(n, "id")) out += "#" + std::string(getAttr(n, "id"));
  }
  return out;
}

// The fixture is built so the cases mean something: p1's class list has two spaces between its
// names, p4 is HTML again inside an SVG foreignObject, and l2 sits in a list inside l1, so an
// ancestor more than one level up must be found.
constexpr std::string_view kArticle =
    "<h1 id=t>T</h1>"
    "<p id=p1 class=\"note  big\">a<strong id=s1>b</strong></p>"
    "<blockquote id=q><p id=p2 class=note>c<span id=x1><strong "
    "id=s2>d</strong></span></p></blockquote>"
    "<ul id=u><li id=l1><p id=p3>e</p><ul id=u2><li id=l2>f</li></ul></li></ul>"
    "<svg><foreignObject id=fo><p id=p4>g</p></foreignObject></svg>";

// Each element is reported once, in document order, even when several members of a group match it:
// "p, .note, p.note" gives four paragraphs, not six.
TEST(Selector, MatchesInDocumentOrderEachOnce) {
  auto doc = newFragmentDoc(kArticle);
  ASSERT_TRUE(doc.has_value());
  struct {
    const char* selector;
    const char* want;
  } cases[] = {
      {"p", "p#p1 p#p2 p#p3 p#p4"},
      {"P", "p#p1 p#p2 p#p3 p#p4"},
      {".note", "p#p1 p#p2"},
      {".big.note", "p#p1"},
      {"p.note.big", "p#p1"},
      {".not", ""},
      {"#p2", "p#p2"},
      {"p#p2.note", "p#p2"},
      {"strong#p2", ""},
      {"blockquote p", "p#p2"},
      {"blockquote strong", "strong#s2"},
      {"blockquote span strong", "strong#s2"},
      {"p strong", "strong#s1 strong#s2"},
      {"ul li", "li#l1 li#l2"},
      {"ul ul li", "li#l2"},
      {"li li", "li#l2"},
      {"ul p", "p#p3"},
      {"strong, h1", "h1#t strong#s1 strong#s2"},
      {"p, .note, p.note", "p#p1 p#p2 p#p3 p#p4"},
      {"h1,h2,h3,h4", "h1#t"},
      {"foreignobject p", "p#p4"},
      {"svg p", "p#p4"},
      {"body", ""},                       // the root is never matched
      {"body p", "p#p1 p#p2 p#p3 p#p4"},  // but counts as an ancestor
      {"  blockquote\n\tp  ", "p#p2"},
      {"-x, _y, \xE6\xA0\x87", ""},  // valid names that match nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(find(*doc, c.selector)), c.want) << "selector: " << c.selector;
  }
}

// Every selector here uses something the compiler rejects, such as a combinator other than
// descendant, the universal selector, attributes, pseudo-elements, an empty group member, a name
// starting with a digit, an escape or a malformed nth argument. find() with such text returns no
// matches and does not fail.
TEST(Selector, UnsupportedSyntaxFailsAndMatchesNothing) {
  auto doc = newFragmentDoc(kArticle);
  ASSERT_TRUE(doc.has_value());
  const char* bad[] = {"",
                       " ",
                       "*",
                       "p > strong",
                       "li + li",
                       "li ~ li",
                       "a:hover",
                       "p::before",
                       "input[type]",
                       "p,",
                       ",p",
                       "p,,a",
                       ".",
                       "#",
                       "1p",
                       "-1p",
                       ".2x",
                       "p\\.x",
                       "p.",
                       "p#",
                       "p *",
                       "p|q",
                       "p:nth-child(x)",
                       "p:nth-child(2n+)",
                       "p:nth-child(",
                       "p:last-child()",
                       "p:nth-child(n 1)",
                       "p:nth-of-type(1)"};
  for (const char* s : bad) {
    auto compiled = Selector::compile(s);
    EXPECT_FALSE(compiled.has_value()) << "selector: " << s;
    EXPECT_TRUE(find(*doc, s).empty()) << "selector: " << s;
  }
  auto err = Selector::compile("p > a");
  ASSERT_FALSE(err.has_value());
  // The error text quotes the selector as it was given.
  EXPECT_NE(err.error().text().find("\"p > a\""), std::string::npos) << err.error().text();
}

TEST(Selector, ScopeAncestorsCountAndMatchesAgrees) {
  auto doc = newFragmentDoc(kArticle);
  ASSERT_TRUE(doc.has_value());
  auto sel = Selector::compile("blockquote strong, li p");
  ASSERT_TRUE(sel.has_value());
  // The group matches strong#s2 by its first member and p#p3 by its second.
  auto all = sel->findAll(doc->root());
  EXPECT_EQ(describe(all), "strong#s2 p#p3");

  // Searching below the quote's span still sees the quote above it.
  Node* span = find(*doc, "#x1").at(0);
  // The walk starts below the span, but the blockquote above the start still satisfies "blockquote
  // strong"; p#p3 is outside the span and is not found.
  EXPECT_EQ(describe(sel->findAll(span)), "strong#s2");

  // matches() answers the same as the walk for every element.
  for (Node* n : find(*doc, "p, strong, li, span, h1, ul, foreignobject")) {
    bool inAll = std::find(all.begin(), all.end(), n) != all.end();
    EXPECT_EQ(sel->matches(n), inAll) << n->data << " " << getAttr(n, "id");
  }
  // The root's first child is the h1, and its first child is the text "T"; matches() is false for
  // a node that is not an element.
  EXPECT_FALSE(sel->matches(doc->root()->firstChild()->firstChild()));  // a text node
}

// Places among element siblings: text and comments between them do not
// count, the walk and matches() agree, and specificity counts them as
// classes.
TEST(Selector, PositionalPseudoClasses) {
  // Whitespace text lies between td#a and td#b and a comment between td#b and td#c, so td#c is the
  // third element child; the parser adds a tbody without an id, which is why ":first-child" lists
  // a bare "tbody".
  auto doc = newFragmentDoc(
      "<table id=t><tr id=r1><td id=a>1</td> <td id=b>2</td><!--c--><td id=c>3</td></tr>"
      "<tr id=r2><td id=d>4</td></tr><tr id=r3></tr><tr id=r4></tr><tr id=r5></tr></table>");
  ASSERT_TRUE(doc.has_value());
  struct {
    const char* selector;
    const char* want;
  } cases[] = {
      {"tr:nth-child(odd)", "tr#r1 tr#r3 tr#r5"},
      {"tr:nth-child(even)", "tr#r2 tr#r4"},
      {"tr:nth-child(2n+1)", "tr#r1 tr#r3 tr#r5"},
      {"tr:nth-child( 2n - 1 )", "tr#r1 tr#r3 tr#r5"},
      {"tr:nth-child(3)", "tr#r3"},
      {"tr:nth-child(-n+2)", "tr#r1 tr#r2"},
      {"tr:nth-child(n+4)", "tr#r4 tr#r5"},
      {"tr:NTH-CHILD(0n+2)", "tr#r2"},
      {"td:first-child", "td#a td#d"},
      {"td:last-child", "td#c td#d"},
      {"td:first-child:last-child", "td#d"},
      {"tr:nth-child(odd) td:nth-child(2)", "td#b"},
      {"tr:last-child", "tr#r5"},
      {":first-child", "table#t tbody tr#r1 td#a td#d"},
      {"tr :last-child", "td#c td#d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(find(*doc, c.selector)), c.want) << "selector: " << c.selector;
    auto sel = Selector::compile(c.selector);
    ASSERT_TRUE(sel.has_value()) << c.selector;
    // For every table element, matches() must agree with whether the walk returned that element.
    for (Node* n : find(*doc, "table, tbody, tr, td")) {
      auto all = find(*doc, c.selector);
      EXPECT_EQ(sel->matches(n), std::find(all.begin(), all.end(), n) != all.end())
          << c.selector << " " << getAttr(n, "id");
    }
  }
  auto specificity = [](const char* text) {
    // Only the first Complex of each compiled group is scored.
    return Selector::specificity(Selector::compile(text)->group().front());
  };
  // Positional pseudo-classes weigh like a class: one class and two tags outrank three tags.
  EXPECT_GT(specificity("tr:nth-child(odd) td"), specificity("table tr td"));
  EXPECT_GT(specificity("p.note"), specificity("blockquote p"));
  EXPECT_GT(specificity("#a"), specificity(".a.b.c p"));
  // li:first-child and li.x each have one tag and one class, so they tie.
  EXPECT_EQ(specificity("li:first-child"), specificity("li.x"));
}

// What an index of elements reads from a compiled selector: tags in lower
// case, names as written, one Complex per member of the group.
TEST(Selector, GroupExposesTheCompiledNames) {
  // The two spaces before ".c" form one descendant step, so the first member has two compounds.
  auto sel = Selector::compile("DIV#Top.a.B  .c, EM");
  ASSERT_TRUE(sel.has_value());
  const std::vector<Selector::Complex>& group = sel->group();
  ASSERT_EQ(group.size(), 2u);
  ASSERT_EQ(group[0].size(), 2u);
  // Tags are lower-cased while ids and classes keep the case they were written in.
  EXPECT_EQ(group[0][0].tag, "div");
  EXPECT_EQ(group[0][0].ids, std::vector<std::string>{"Top"});
  EXPECT_EQ(group[0][0].classes, (std::vector<std::string>{"a", "B"}));
  // A compound written without a tag has an empty tag.
  EXPECT_EQ(group[0][1].tag, "");
  EXPECT_EQ(group[0][1].classes, std::vector<std::string>{"c"});
  ASSERT_EQ(group[1].size(), 1u);
  EXPECT_EQ(group[1][0].tag, "em");
}

// Class lists split at ASCII whitespace only; other bytes belong to names.
TEST(Selector, ClassNamesSplitAtAsciiWhitespace) {
  struct {
    std::string_view list;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"a", {"a"}},
      {"  a\tb\r\nc\fa  ", {"a", "b", "c", "a"}},
      {"x\vy \xC2\xA0z", {"x\vy", "\xC2\xA0z"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> got;
    size_t pos = 0;
    // nextClassName advances pos past each name and gives an empty view once the list is used up,
    // which ends the loop.
    for (std::string_view name; !(name = nextClassName(c.list, pos)).empty();) got.push_back(name);
    EXPECT_EQ(got, c.want) << c.list;
  }
  // Class selectors read the list the same way.
  auto doc = newFragmentDoc("<p class=\"x\vy \xC2\xA0z\">a</p>");
  ASSERT_TRUE(doc.has_value());
  // The element's first class is "x\vy", so ".x" does not match it.
  EXPECT_EQ(find(*doc, ".x").size(), 0u);
  // Without a dot the name is read as a tag, and no element has that tag.
  EXPECT_EQ(find(*doc, "\xC2\xA0z").size(), 0u);  // a tag, not a class
  EXPECT_EQ(find(*doc, ".\xC2\xA0z").size(), 1u);
}

TEST(Selector, MatchListIsFixedBeforeEdits) {
  auto doc = newFragmentDoc("<ul><li>a</li></ul><ul><li>b</li></ul>");
  ASSERT_TRUE(doc.has_value());
  auto lists = find(*doc, "ul");
  ASSERT_EQ(lists.size(), 2u);
  // Moving the second list into the first leaves both in the list to visit.
  Node* second = lists[1];
  removeChild(doc->root(), second);
  appendChild(lists[0], second);
  EXPECT_EQ(lists[1]->parent(), lists[0]);
  // The moved list is now below the first one, and the search finds it once; it has no id, so it
  // is described as just "ul".
  EXPECT_EQ(describe(find(*doc, "ul ul")), "ul");
}

TEST(Selector, DeepTreeIsWalkedWithoutRecursion) {
  FragmentDoc doc;
  Node* parent = doc.root();
  for (int i = 0; i < 200000; ++i) {
    // The single attribute newStyledElement gives the span is renamed, so each span carries only
    // class="c".
    Node* span = newStyledElement(doc, "span", "");
    span->attrs[0].key = "class";
    span->attrs[0].val = "c";
    appendChild(parent, span);
    parent = span;
  }
  appendChild(parent, newElement(doc, "b"));
  // Every span but the outermost has a span ancestor, so 199999 of the 200000 match.
  EXPECT_EQ(find(doc, "span .c").size(), 199999u);
  EXPECT_EQ(find(doc, "span span span b").size(), 1u);
  // The b has no span below it, so a span after b in the chain finds nothing.
  EXPECT_EQ(find(doc, "b span").size(), 0u);
}

}  // namespace
}  // namespace quillo::html
