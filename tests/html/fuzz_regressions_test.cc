// Inputs found by fuzzing the fragment round trip: serialising a parsed
// fragment and parsing that text again must give the same serialisation.
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "html/fragment.h"

namespace quillo::html {
namespace {

std::string roundTrip(std::string_view html) {
  auto doc = newFragmentDoc(html);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return "";
  auto out = renderFragment(*doc);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

TEST(FuzzRegressionsTest, SerialisationIsStable) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      // The parser skips "</>" but counts it into the source text of the
      // next tag; an unknown tag's name must still come from that tag.
      {"stray end tag before an unknown tag", "<code>b</><perpre>c</perpre></code>",
       "<code>b<perpre>c</perpre></code>"},
      {"stray end tags before an end tag", "<p>a</></x-y>b</p>", "<p>ab</p>"},
      {"stray end tag with invalid UTF-8 before", "<pre><code>b</co\x94\x9a></><perpre>c</pre>",
       "<pre><code>b<perpre>c</perpre></code></pre>"},
      // A NUL that begins an attribute name reads as U+FFFD, as elsewhere
      // in a name; the parser itself gives such a name as the empty text.
      {"NUL beginning an attribute name", std::string("<p a=\"1\"\0>b</p><p \0=x>c</p>", 27),
       "<p a=\"1\" \uFFFD=\"\">b</p><p \uFFFD=\"x\">c</p>"},
      {"NUL name repeating another", std::string("<c\t\0\t\x89>", 7), "<c \uFFFD=\"\"></c>"},
      {"NUL name after a stray slash", std::string("<m/\0>", 5), "<m \uFFFD=\"\"></m>"},
      {"NUL name after a slash and a blank", std::string("<p a=1 / \0>x</p>", 16),
       "<p a=\"1\" \uFFFD=\"\">x</p>"},
      // A repeated name without a value is dropped; the name after it stands
      // alone (and may repeat an earlier one in turn).
      {"repeated name, then another", "<p s s t>x</p>", "<p s=\"\" t=\"\">x</p>"},
      {"repeated name, a slash, then =", "<p s/s/=>", "<p s=\"\" ==\"\"></p>"},
      {"repeated names in a row", "<p a s s s t>x</p>", "<p a=\"\" s=\"\" t=\"\">x</p>"},
      // A rebuilt name in SVG or MathML gets the namespace and case the
      // parser gives it anywhere else.
      {"repeated name before xmlns in MathML", "<math/e/e xmlns>",
       "<math e=\"\" xmlns:xmlns=\"\"></math>"},
      {"repeated name before an SVG name", "<svg a a viewbox=1 a xlink:href=2>",
       "<svg a=\"\" viewBox=\"1\" xlink:href=\"2\"></svg>"},
      {"repeated name with a value", "<p s s=1 t>x</p>", "<p s=\"\" t=\"\">x</p>"},
      {"NUL inside an attribute name", std::string("<p x\0Y=1>d</p>", 14),
       "<p x\uFFFDy=\"1\">d</p>"},
      // The extra line feed that protects a leading one belongs to HTML pre
      // only; a pre in MathML keeps its line feed when parsed again.
      {"pre in MathML", "<math><pre>\nx</pre></math>", "<math><pre>\nx</pre></math>"},
      {"pre in HTML", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
      // "<noscript" inside a noscript's text is text, not a second noscript
      // whose contents would swallow the rest.
      {"noscript text naming noscript", "<table><noscript><noscript\n",
       "<noscript><noscript\n</noscript><table></table>"},
      // Cutting out the first noscript's text turns what followed into a
      // script, and the "<noscript>" in it into text, which must all stay.
      {"noscript found, then text after all", "<noscript><o \"=\"</noscript><script r><noscript><",
       "<noscript><o \"=\"</noscript><script r=\"\"><noscript><</script>"},
      {"noscript text with a tag after it", "<noscript><noscript\n</noscript><table></table>",
       "<noscript><noscript\n</noscript><table></table>"},
      // Controls and noncharacters read from a character reference are kept,
      // but read raw they become U+FFFD, so they are written as references.
      {"control from a reference", "a&#2;b", "a&#2;b"},
      {"controls in an attribute", "<p title=\"&#11;&#127;&#x81;\">x</p>",
       "<p title=\"&#11;&#127;&#129;\">x</p>"},
      {"noncharacters", "&#xFDD0;&#xFFFE;&#x1FFFF;&#x10FFFE;",
       "&#64976;&#65534;&#131071;&#1114110;"},
      {"raw control",
       "a\x02"
       "b",
       "a\uFFFDb"},
      // The parser's reference decoder overflows past 2^31 into bytes that
      // are not UTF-8; they read as U+FFFD.
      {"numeric reference overflowing", "&#2555555555", "\uFFFD"},
      {"overflowing reference in an attribute", "<p title=\"&#2555555555;\">x</p>",
       "<p title=\"\uFFFD\">x</p>"},
      {"reference past the last code point", "&#x110000;", "\uFFFD"},
      // Names and noscript text rebuilt from the source read controls the
      // way the parser's tokenizer does.
      {"control in an unknown tag name", "<svg><r\x0b/><", "<svg><r\uFFFD></r\uFFFD>&lt;</svg>"},
      {"control in noscript text",
       "<noscript>a\x0b"
       "b</noscript>",
       "<noscript>a\uFFFDb</noscript>"},
      {"neighbours left verbatim", "\t\f\u00A0\uFDCF\uFFFD\uFF0C\U0001FFFD",
       "\t\f\u00A0\uFDCF\uFFFD\uFF0C\U0001FFFD"},
  };
  for (const auto& c : cases) {
    std::string first = roundTrip(c.input);
    EXPECT_EQ(first, c.expected) << c.name;
    EXPECT_EQ(roundTrip(first), first) << c.name;
  }
}

// Noscripts whose cuts settle only after more than eight rounds of parsing,
// each cut turning later markup into text or back: a short input gets the
// rounds it needs.
TEST(FuzzRegressionsTest, ChainedNoscriptsSettle) {
  auto input = base::readFile(std::string(QUILLO_SOURCE_DIR) +
                              "/fuzz/regressions/fragment/noscripts-settling-slowly");
  ASSERT_TRUE(input.has_value());
  std::string first = roundTrip(*input);
  EXPECT_NE(first.find("<noscript>mm<o "), std::string::npos) << first;
  EXPECT_EQ(roundTrip(first), first);
}

}  // namespace
}  // namespace quillo::html
