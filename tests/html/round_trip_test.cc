// Parse-and-write round trips from the case files under tests/cases/html,
// plus inputs that a text file cannot hold (CR, NUL, invalid UTF-8) and
// hostile inputs that must neither crash nor hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "html/fragment.h"
#include "support/run_process.h"

namespace quillo::html {
namespace {

std::string render(std::string_view html) {
  auto doc = newFragmentDoc(html);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return "<parse failed>";
  auto out = renderFragment(*doc);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().text());
  return out ? *out : "<render failed>";
}

struct Case {
  std::string name;
  std::string in;
  std::string out;
};

// Reads "=== name", input lines, "---", output lines; see the file headers.
std::vector<Case> readCases(const std::string& path) {
  std::string text = testing::readAll(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<Case> cases;
  std::string* target = nullptr;
  bool firstLine = false;
  for (const std::string& line : lines) {
    if (line.starts_with("=== ")) {
      cases.push_back(Case{line.substr(4), "", ""});
      target = &cases.back().in;
      firstLine = true;
    } else if (line == "---" && target == &cases.back().in) {
      target = &cases.back().out;
      firstLine = true;
    } else if (target != nullptr) {
      if (!firstLine) *target += '\n';
      *target += line;
      firstLine = false;
    }
  }
  return cases;
}

TEST(RoundTrip, CaseFile) {
  auto cases = readCases(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/html/round_trip.txt");
  ASSERT_GT(cases.size(), 10u);
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.in), c.out) << "case: " << c.name;
  }
}

TEST(RoundTrip, InputsBeyondPlainText) {
  struct {
    std::string in, out;
  } cases[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"<p title=\"a\r\nb\">x</p>", "<p title=\"a\nb\">x</p>"},
      {"<p>a&#13;b</p>", "<p>a&#13;b</p>"},
      {std::string("a\0b", 3), "ab"},  // NUL is dropped from body text
      {std::string("<p title=\"a\0b\">x</p>", 19),
       "<p title=\"a\xEF\xBF\xBD"
       "b\">x</p>"},
      {std::string("<!--a\0b-->", 10),
       "<!--a\xEF\xBF\xBD"
       "b-->"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"<p\xC3>x</p\xC3>", "<p\xEF\xBF\xBD>x</p\xEF\xBF\xBD>"},
      {std::string("<noscript>a\0\r\nb</noscript>", 26), "<noscript>a\xEF\xBF\xBD\nb</noscript>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.in), c.out) << "input: " << base::quote(c.in);
  }
}

TEST(RoundTrip, VoidElementWithChildrenFailsToRender) {
  FragmentDoc doc;
  Node* br = newElement(doc, "br");
  appendChild(doc.root(), br);
  appendChild(br, textNode(doc, "x"));
  auto out = renderFragment(doc);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().text(), "render html fragment: void element <br> has child nodes");
}

TEST(RoundTrip, RawTextOnlyForHtmlElementsOutsideForeignContent) {
  FragmentDoc doc;
  auto style = [&](Node* parent) {
    Node* s = newElement(doc, "style");
    appendChild(parent, s);
    appendChild(s, textNode(doc, "a>b"));
  };
  Node* svg = newElement(doc, "svg");
  svg->ns = "svg";
  Node* g = newElement(doc, "g");
  g->ns = "svg";
  Node* fo = newElement(doc, "foreignObject");
  fo->ns = "svg";
  Node* div = newElement(doc, "div");
  appendChild(doc.root(), svg);
  appendChild(svg, g);
  appendChild(svg, fo);
  appendChild(fo, div);
  style(g);           // inside svg content: escaped
  style(div);         // below an integration point: raw
  style(doc.root());  // plain HTML: raw
  auto out = renderFragment(doc);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "<svg><g><style>a&gt;b</style></g><foreignObject><div><style>a>b</style></div>"
            "</foreignObject></svg><style>a>b</style>");
}

TEST(HostileInput, ParsesAndRendersWithoutCrash) {
  auto repeat = [](std::string_view unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
  };
  std::string bytes;
  for (uint32_t i = 0; i < (1u << 20); ++i) bytes += static_cast<char>((i * 7919u) % 256u);
  // Block elements nest at a cost that grows with the square of the depth
  // in the parser (the HTML scope checks walk the open elements), so their
  // case is smaller; inline and foreign nesting get a full megabyte.
  struct {
    std::string name;
    std::string html;
  } inputs[] = {
      {"arbitrary bytes, 1 MB", bytes},
      {"nested spans, 1 MB", repeat("<span>", 175000) + "x"},
      {"nested svg groups, 1 MB", "<svg>" + repeat("<g>", 350000)},
      {"nested divs", repeat("<div>", 10000) + "x"},
      {"nested formatting", repeat("<b><i>", 10000)},
      {"repeated broken table markup",
       repeat("<td><b><a href=x><table><tr><p>&#0;&#xD800;\xC0\x80", 1000)},
      {"noscripts hiding each other", repeat("<noscript><!-- </noscript>", 5000)},
      {"unterminated constructs", repeat("<!--<a title=\"<![CDATA[<svg><math>", 20000)},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    auto doc = newFragmentDoc(in.html);
    ASSERT_TRUE(doc.has_value());
    auto out = renderFragment(*doc);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(base::isValidUtf8(*out));
    EXPECT_EQ(out->find('\0'), std::string::npos);
    textContent(doc->root());  // walks the whole depth without recursion
  }
}

TEST(HostileInput, DeepNestingIsKept) {
  std::string open, close;
  for (int i = 0; i < 175000; ++i) {
    open += "<span>";
    close += "</span>";
  }
  EXPECT_TRUE(render(open) == open + close);
}

std::string tagWithAttributes(int count) {
  std::string html = "<p";
  for (int i = 0; i < count; ++i) {
    html += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  }
  return html + " a5=\"duplicate\">x</p>";
}

TEST(HostileInput, ManyAttributesAreKeptInOrder) {
  auto doc = newFragmentDoc(tagWithAttributes(5000));
  ASSERT_TRUE(doc.has_value());
  Node* p = doc->root()->firstChild();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->attrs.size(), 5000u);  // the repeated name is dropped
  EXPECT_EQ(p->attrs[4999].key, "a4999");
  EXPECT_EQ(getAttr(p, "a5"), "5");
  setAttr(p, "style", "color: red");
  EXPECT_EQ(p->attrs.back().key, "style");
  auto out = renderFragment(*doc);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->starts_with("<p a0=\"0\" a1=\"1\""));
  EXPECT_TRUE(out->ends_with(" a4999=\"4999\" style=\"color: red\">x</p>"));
}

TEST(HostileInput, HundredThousandAttributesAreRefused) {
  // The parser's duplicate check is quadratic in the attributes of a tag;
  // such a tag is refused with a clear error instead of minutes of work.
  auto doc = newFragmentDoc(tagWithAttributes(100000));
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().text(),
            "parse html fragment: too many attributes to parse (100001 in one tag)");
  // Attribute-like text that is not inside a tag costs nothing.
  std::string text(400000, 'a');
  for (size_t i = 1; i < text.size(); i += 2) text[i] = ' ';
  EXPECT_TRUE(newFragmentDoc("<p>" + text + "</p>").has_value());
}

TEST(HostileInput, RunawayTreeGrowthIsStopped) {
  // Formatting elements closed by </p> are reopened by the text of every
  // later paragraph, so this input of 200 kB would build a tree of gigabytes.
  std::string html = "<p>";
  for (int i = 0; i < 1000; ++i) html += "<b id=" + std::to_string(i) + ">";
  html += "</p>";
  for (int i = 0; i < 20000; ++i) html += "<p>x</p>";
  auto doc = newFragmentDoc(html);
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().text().starts_with("parse html fragment: the markup of "))
      << doc.error().text();
}

}  // namespace
}  // namespace quillo::html
