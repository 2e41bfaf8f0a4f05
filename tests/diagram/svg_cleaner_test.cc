/*
 * Tests cleanSvg, which rewrites a drawn SVG node of a parsed HTML fragment in place. It strips
 * markup that works only through ids, style sheets, definitions or namespaces. It sizes the
 * drawing from its viewBox so it scales down within a column, and rounds coordinates to
 * thousandths. cleaned() parses the markup, cleans the fragment's first child and renders it back,
 * so each test compares output strings.
 */
#include "diagram/svg_cleaner.h"

#include <gtest/gtest.h>

#include <string>

#include "html/selector.h"

namespace quillo::diagram {
namespace {

// What the page script leaves: computed styles inlined and the arrowhead
// already copied next to its line, but the markup that only works through
// ids and style sheets still in place.
constexpr const char* kDrawn =
    R"x(<svg id="m0" class="flowchart" xmlns="http://www.w3.org/2000/svg" )x"
    R"x(xmlns:xlink="http://www.w3.org/1999/xlink" width="100%" )x"
    R"x(style="max-width: 87px;fill:#333333" viewBox="0 0 87 164" role="graphics-document">)x"
    R"x(<style>#m0 .node{fill:red}</style>)x"
    R"x(<defs><marker id="arrow" viewBox="0 0 10 10"><path d="M0 0L9 5L0 10z"></path></marker>)x"
    R"x(<linearGradient id="g"><stop offset="0"></stop></linearGradient></defs>)x"
    R"x(<g class="edges" clip-path="url(#c)">)x"
    R"x(<path class="edge" marker-end="url(#arrow)" d="M0 0L50 50" )x"
    R"x(style="stroke:#333333;marker-end:url(#arrow);clip-path:url(#c)"></path>)x"
    R"x(<g transform="translate(50 50) rotate(45)"><path d="M0 0L10 5L0 10z"></path></g></g>)x"
    R"x(<g class="node" id="n1" data-id="A" fill="url(#g)" transform-origin="5px 5px">)x"
    R"x(<rect width="10" height="10"></rect><foreignObject><div>x</div></foreignObject>)x"
    R"x(<use href="#n1"></use><text>A &amp; B</text></g></svg>)x";

std::string cleaned(const char* markup) {
  auto doc = html::newFragmentDoc(markup);
  EXPECT_TRUE(doc.has_value());
  html::Node* svg = html::fragmentRoot(*doc)->firstChild();
  cleanSvg(svg);
  std::string out;
  EXPECT_TRUE(html::renderNode(svg, out).has_value());
  return out;
}

TEST(SvgCleanerTest, LeavesNothingTheEditorBreaks) {
  const std::string out = cleaned(kDrawn);
  // The marker's own path data must vanish with its definition, while the copy drawn beside the
  // line stays.
  for (const char* gone : {"<style", "<defs", "<marker", "<linearGradient", "<foreignObject",
                           "<use", " id=", " class=", "clip-path", "marker-", "url(", "data-id",
                           "xmlns", "transform-origin", "M0 0L9 5L0 10z"}) {
    EXPECT_EQ(out.find(gone), std::string::npos) << gone << " in " << out;
  }
  // The arrowhead drawn at the line's end stays, as do shapes and text.
  for (const char* kept :
       {R"x(<g transform="translate(50 50) rotate(45)"><path d="M0 0L10 5L0 10z">)x",
        R"x(<path d="M0 0L50 50" style="stroke:#333333">)x", "<rect width=\"10\" height=\"10\">",
        "<text>A &amp; B</text>", "role=\"graphics-document\""}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept << " missing from " << out;
  }
}

// rfind(want, 0) == 0 checks that the output begins with the expected opening tag, so attribute
// order and values are compared exactly.
TEST(SvgCleanerTest, SizesTheDrawingToTheColumn) {
  struct {
    const char* in;
    const char* wantStart;
  } cases[] = {
      {R"x(<svg width="100%" style="max-width: 87px;fill:#333333" viewBox="0 0 87.5 164.359375"></svg>)x",
       R"x(<svg width="87.5" style="max-width:100%;height:auto;fill:#333333" viewBox="0 0 87.5 164.359375" height="164.359">)x"},
      {R"x(<svg width="40" height="30"></svg>)x",
       R"x(<svg width="40" height="30" viewBox="0 0 40 30" style="max-width:100%;height:auto">)x"},
      {R"x(<svg viewBox="-50,-10 450 219" style="width:300px"></svg>)x",
       R"x(<svg viewBox="-50,-10 450 219" style="max-width:100%;height:auto" width="450" height="219">)x"},
  };
  // Case one: width 100% becomes the viewBox width 87.5 and height 164.359, the rounded viewBox
  // height, with max-width:100%;height:auto put first. Case two gains viewBox 0 0 40 30 from its
  // size. Case three takes 450 by 219 from a comma-separated viewBox and drops the fixed px width.
  for (const auto& c : cases) {
    EXPECT_EQ(cleaned(c.in).rfind(c.wantStart, 0), 0u) << c.in << " gave " << cleaned(c.in);
  }
}

TEST(SvgCleanerTest, RoundsCoordinatesToThousandths) {
  const std::string out = cleaned(
      R"x(<svg viewBox="0 0 10 10"><path d="M-32.8046875 -17C-29.438860491619316-10.268,.12345.5 )x"
      R"x(10-0.00001L1e-7 2.5" stroke-width="1.23456"></path>)x"
      R"x(<g transform="translate(554.0859375, 67.5)"><text x="0.99999">1.23456</text></g></svg>)x");
  // -32.8046875 becomes -32.805, .12345 becomes 0.123, and -0.00001 becomes 0, with a space in
  // place of the lost sign. Translate 554.0859375 becomes 554.086 and x 0.99999 becomes 1.
  // stroke-width, text content and the exponent form 1e-7 stay as given.
  for (const char* want :
       {R"x(d="M-32.805 -17C-29.439-10.268,0.123.5 10 0L1e-7 2.5")x", R"x(stroke-width="1.23456")x",
        R"x(transform="translate(554.086, 67.5)")x", R"x(<text x="1">1.23456</text>)x"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << " missing from " << out;
  }
}

}  // namespace
}  // namespace quillo::diagram
