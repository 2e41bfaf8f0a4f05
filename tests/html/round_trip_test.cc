// Parse-and-write round trips from the case files under tests/cases/html,
// plus inputs that a text file cannot hold (CR, NUL, invalid UTF-8) and
// hostile inputs that must neither crash nor hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "html/fragment.h"
#include "support/case_file.h"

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

// The case files write a byte a text file cannot show as "\xHH".
std::string unescapeBytes(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, 2) == "\\x" && i + 4 <= line.size()) {
      out += static_cast<char>(std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += line[i];
    }
  }
  return out;
}

struct Case {
  std::string name;
  std::string in;
  std::string out;
};

// The cases of tests/cases/html/FILE, each text one fragment with its bytes.
std::vector<Case> readCases(const std::string& file) {
  std::vector<Case> cases;
  for (const testing::Example& e : testing::readCaseFile("html/" + file)) {
    cases.push_back({e.section, unescapeBytes(testing::withoutLastLineFeed(e.input)),
                     unescapeBytes(testing::withoutLastLineFeed(e.expected))});
  }
  return cases;
}

TEST(RoundTrip, CaseFile) {
  auto cases = readCases("round_trip.txt");
  ASSERT_GT(cases.size(), 10u);
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.in), c.out) << "case: " << c.name;
  }
}

// Each quirk of the parser library that our import mends: the mended text,
// which must also read back unchanged.
TEST(RoundTrip, ParserQuirksAreMended) {
  auto cases = readCases("parser_quirks.txt");
  ASSERT_GT(cases.size(), 10u);
  for (const Case& c : cases) {
    std::string first = render(c.in);
    EXPECT_EQ(first, c.out) << "case: " << c.name;
    EXPECT_EQ(render(first), first) << "case: " << c.name;
  }
}

// The parser reads a field of its own memory it never sets (the fragment's
// quirks mode); freed memory full of the value for "quirks" must not change
// the tree.
TEST(RoundTrip, ResultDoesNotDependOnFreedMemory) {
  const std::string want = render("<p>a<table></table>");
  for (size_t size : {64, 112, 128, 160, 192, 256, 512}) {
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
      auto* words = static_cast<uint32_t*>(std::malloc(size));
      std::fill(words, words + size / sizeof(uint32_t), 1u);
      blocks.push_back(words);
    }
    for (void* b : blocks) std::free(b);
    EXPECT_EQ(render("<p>a<table></table>"), want) << "blocks of " << size;
  }
  EXPECT_EQ(want, "<p>a</p><table></table>");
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

// Trees a stage builds may put an HTML style anywhere; its text is written
// raw only where a parser would read it as an HTML style again. The same
// holds when the style alone is written.
TEST(RoundTrip, RawTextOnlyWhereReadAsHtml) {
  FragmentDoc doc;
  std::vector<Node*> styles;
  auto style = [&](Node* parent) {
    Node* s = newElement(doc, "style");
    appendChild(parent, s);
    appendChild(s, textNode(doc, "a>b"));
    styles.push_back(s);
  };
  auto child = [&](Node* parent, std::string_view ns, std::string_view tag) {
    Node* n = newElement(doc, tag);
    n->ns = std::string(ns);
    appendChild(parent, n);
    return n;
  };
  Node* svg = child(doc.root(), "svg", "svg");
  style(child(svg, "svg", "g"));                                // svg content: escaped
  style(child(child(svg, "svg", "foreignObject"), "", "div"));  // below an HTML point: raw
  Node* mi = child(child(doc.root(), "math", "math"), "math", "mi");
  style(mi);                           // below mi: raw
  style(child(mi, "", "malignmark"));  // malignmark reads as MathML there: escaped
  style(doc.root());                   // plain HTML: raw
  auto out = renderFragment(doc);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "<svg><g><style>a&gt;b</style></g><foreignObject><div><style>a>b</style></div>"
            "</foreignObject></svg><math><mi><style>a>b</style><malignmark><style>a&gt;b</style>"
            "</malignmark></mi></math><style>a>b</style>");
  const char* alone[] = {"<style>a&gt;b</style>", "<style>a>b</style>", "<style>a>b</style>",
                         "<style>a&gt;b</style>", "<style>a>b</style>"};
  ASSERT_EQ(styles.size(), std::size(alone));
  for (size_t i = 0; i < styles.size(); ++i) {
    std::string one;
    ASSERT_TRUE(renderNode(styles[i], one).has_value());
    EXPECT_EQ(one, alone[i]) << "style " << i;
  }
}

std::string repeat(std::string_view unit, size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) s += unit;
  return s;
}

TEST(HostileInput, ParsesAndRendersWithoutCrash) {
  std::string bytes;
  for (uint32_t i = 0; i < (1u << 20); ++i) bytes += static_cast<char>((i * 7919u) % 256u);
  struct {
    std::string name;
    std::string html;
  } inputs[] = {
      {"arbitrary bytes, 1 MB", bytes},
      {"nested divs at the depth limit", repeat("<div>", 10000) + "x"},
      {"nested formatting", repeat("<b><i>", 4000)},
      {"repeated broken table markup",
       repeat("<td><b><a href=x><table><tr><p>&#0;&#xD800;\xC0\x80", 1000)},
      {"noscripts hiding each other", repeat("<noscript><!-- </noscript>", 5000)},
      {"unterminated constructs", repeat("<!--<a title=\"<![CDATA[<svg><math>", 20000)},
      // Long runs of siblings and implicitly closed elements are not nesting.
      {"closed blocks, 1 MB", repeat("<div><span>x</span></div>", 40000)},
      {"self-closing svg shapes, 1 MB", "<svg>" + repeat("<path d=\"M0\"/>", 70000)},
      {"list items without end tags", "<ul>" + repeat("<li><p>a<li>b", 20000) + "</ul>"},
      {"definitions without end tags", "<dl>" + repeat("<dt>a<dd>b", 20000) + "</dl>"},
      {"table cells without end tags", "<table>" + repeat("<tr><td>a<th>b", 20000) + "</table>"},
      {"paragraphs with open formatting", repeat("<p>a<b>b<i>c<a href=x>d", 20000)},
      {"options without end tags", "<select>" + repeat("<optgroup><option>x", 20000)},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    auto doc = newFragmentDoc(in.html);
    ASSERT_TRUE(doc.has_value()) << doc.error().text();
    auto out = renderFragment(*doc);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(base::isValidUtf8(*out));
    EXPECT_EQ(out->find('\0'), std::string::npos);
  }
}

TEST(HostileInput, DeepNestingIsRefused) {
  // The tree builder's scope checks make deep nesting cost the square of its
  // depth (a megabyte of <div> runs for many minutes), so it is refused.
  const char* want = "parse html fragment: markup nested deeper than 10000 elements";
  struct {
    std::string name;
    std::string html;
  } inputs[] = {
      {"divs, 1 MB", repeat("<div>", 200000)},
      {"spans, 1 MB", repeat("<span>", 175000) + "x"},
      {"formatting, 1 MB", repeat("<b><i>", 90000)},
      {"svg groups, 1 MB", "<svg>" + repeat("<g>", 350000)},
      {"lists in items", repeat("<ul><li>", 25000)},
      {"just past the limit", repeat("<div>", 10001)},
      {"items nested through headings", repeat("<li>b<h2>e", 30000)},
      {"headings nested through paragraphs", repeat("<p>a<a href=x>b<b>c<h2>d<p>e", 20000)},
      {"tables in cells", repeat("<p><b><i><table><tr><td>", 5000)},
  };
  for (const auto& in : inputs) {
    auto doc = newFragmentDoc(in.html);
    ASSERT_FALSE(doc.has_value()) << in.name;
    EXPECT_EQ(doc.error().text(), want) << in.name;
  }
}

TEST(HostileInput, DeepTreesAreHandledWithoutRecursion) {
  // Trees built by code are not limited; writing, text content and matching
  // must still not recurse per level.
  FragmentDoc doc;
  Node* parent = doc.root();
  for (int i = 0; i < 200000; ++i) {
    Node* span = newElement(doc, "span");
    appendChild(parent, span);
    parent = span;
  }
  appendChild(parent, textNode(doc, "x"));
  auto out = renderFragment(doc);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == repeat("<span>", 200000) + "x" + repeat("</span>", 200000));
  EXPECT_EQ(textContent(doc.root()), "x");
}

TEST(HostileInput, NestingAtTheLimitIsKept) {
  std::string html = repeat("<span>", 10000);
  EXPECT_TRUE(render(html) == html + repeat("</span>", 10000));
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

TEST(HostileInput, ParserAssertionIsAnError) {
  // CDATA below a foreignObject in a table fails an assertion inside the
  // parser library, which would abort the process.
  struct sigaction before = {};
  sigaction(SIGABRT, nullptr, &before);
  for (int i = 0; i < 3; ++i) {
    auto doc = newFragmentDoc("<table><svg><foreignObject><![CDATA[x]]>n");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().text(),
              "parse html fragment: the HTML parser library failed an internal check on this "
              "markup");
    EXPECT_EQ(render("<p>a</p>"), "<p>a</p>");
  }
  struct sigaction after = {};
  sigaction(SIGABRT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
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
