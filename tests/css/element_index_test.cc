#include "css/element_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/selector.h"

namespace quillo::css {
namespace {

// Long enough that most name lookups are cheaper than a walk, so that the
// table below exercises the index, not only the fallback.
std::string article() {
  std::string html =
      "<div id=\"top\" class=\"a b\"><p class=\"a\">1</p><section><p class=\"b a a\">2</p>"
      "<span id=\"top\">3</span></section></div><svg><foreignObject class=\"f\"><p "
      "class=\"a\">5</p></foreignObject></svg>"
      "<blockquote><blockquote><p class=\"a\tb\" id=\"q\">6</p></blockquote></blockquote>"
      "<UL><li class=\"c\">7</li></UL>";
  for (int i = 0; i < 40; ++i) html += "<em>x</em>";
  return html;
}

// Whatever the index decides (look up or walk), a query answers exactly what
// the matcher finds, in document order, and the candidates it would check
// hold every match.
TEST(ElementIndexTest, QueriesAnswerAsTheMatcher) {
  auto doc = html::newFragmentDoc(article());
  ASSERT_TRUE(doc.has_value());
  html::Node* root = html::fragmentRoot(*doc);
  const ElementIndex index(root);
  for (const char* text : {"p",
                           "P",
                           ".a",
                           ".b",
                           "#top",
                           "#q",
                           "p.a.b",
                           ".b.a",
                           "#top.a",
                           "div .a",
                           "div p",
                           "section #top",
                           "blockquote blockquote p",
                           "blockquote p.b",
                           "span",
                           "div.a.b",
                           "em",
                           ".zz p",
                           "p .zz",
                           "foreignobject p",
                           "svg .f p",
                           "ul li.c",
                           "body p",
                           "body",
                           "body .a",
                           "p, span",
                           "em, .a",
                           "li#top",
                           "x-unknown"}) {
    auto selector = html::Selector::compile(text);
    ASSERT_TRUE(selector.has_value()) << text;
    const std::vector<html::Node*> want = selector->findAll(root);
    size_t work = 0;
    EXPECT_EQ(index.query(*selector, work), want) << text;
    if (const std::vector<html::Node*>* candidates = index.candidates(*selector)) {
      EXPECT_TRUE(std::is_sorted(want.begin(), want.end(), [&](auto* a, auto* b) {
        return std::find(candidates->begin(), candidates->end(), a) <
               std::find(candidates->begin(), candidates->end(), b);
      })) << text;
      for (html::Node* n : want) {
        EXPECT_NE(std::find(candidates->begin(), candidates->end(), n), candidates->end())
            << text << ": " << n->data;
      }
    }
  }
}

// The index narrows by the subject's rarest name and knows at once when a
// required name occurs nowhere; a group is left to the walk.
TEST(ElementIndexTest, CandidatesComeFromTheRarestName) {
  auto doc = html::newFragmentDoc(article());
  ASSERT_TRUE(doc.has_value());
  const ElementIndex index(html::fragmentRoot(*doc));
  struct {
    const char* selector;
    int want;  // candidates, or -1 for none (walk)
  } cases[] = {
      {"em", 40},   {"p", 4},      {"p#q", 1},   {"p.a.b", 3},   {".a", 5},
      {"div p", 4}, {".zz p", 0},  {"p .zz", 0}, {"p.zz", 0},    {"em.a", 5},
      {"ul li", 1}, {"em, p", -1}, {"#top", 2},  {"UL LI.c", 1},
  };
  for (const auto& c : cases) {
    auto selector = html::Selector::compile(c.selector);
    ASSERT_TRUE(selector.has_value()) << c.selector;
    const std::vector<html::Node*>* candidates = index.candidates(*selector);
    if (c.want < 0) {
      EXPECT_EQ(candidates, nullptr) << c.selector;
    } else {
      ASSERT_NE(candidates, nullptr) << c.selector;
      EXPECT_EQ(candidates->size(), static_cast<size_t>(c.want)) << c.selector;
    }
  }
}

}  // namespace
}  // namespace quillo::css
