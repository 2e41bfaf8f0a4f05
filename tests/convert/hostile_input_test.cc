// Hostile input through the whole conversion: a user theme whose stylesheet
// is built to hurt the CSS reader, and Markdown carrying HTML built to hurt
// the HTML stages. Each must end in a result with a warning or in an error,
// never in a crash or a hang.
#include <gtest/gtest.h>

#include "convert/converter.h"
#include "convert/footnotes.h"
#include "support/run_process.h"
#include "theme/theme.h"
#include "through_tree.h"

namespace quillo::convert {
namespace {

// A YAML double-quoted scalar holding `text`, so that any byte can be written.
std::string yamlQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += base::format("\\x%02x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(HostileInputTest, HostileThemeStylesheetsEndInOneWarning) {
  std::string selectors;
  while (selectors.size() < (1u << 20))
    selectors += "div.a" + std::to_string(selectors.size()) + " p, ";
  const std::vector<std::pair<std::string, std::string>> sheets = {
      {"deep nesting", std::string(200000, '{')},
      {"deep brackets", "p { color: " + std::string(200000, '(') + " }"},
      {"everything unterminated", "p { content: \"x /* y url(z"},
      {"unterminated comment", "p { color: red } /*"},
      {"nul bytes", std::string("p { color: red }\0h1 {\0", 22)},
      {"a megabyte of selectors, unterminated", selectors},
  };
  quillo::testing::TempDir dir;
  auto converter = NewConverter({dir.path()});
  for (const auto& [name, css] : sheets) {
    dir.write("hostile.yaml", "name: hostile\nbase_css: " + yamlQuoted(css) + "\n");
    auto got =
        converter->Convert({"# T\n\nsome *text* and a [link](x)\n\n- a\n- b\n", "hostile", {}});
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().text();
    ASSERT_EQ(got->Warnings.size(), 1u) << name;
    EXPECT_TRUE(got->Warnings[0].starts_with("theme css parse: parse theme css: ")) << name;
  }
}

TEST(HostileInputTest, AMegabyteOfValidSelectorsStillConverts) {
  std::string css;
  while (css.size() < (1u << 20)) css += "p, .n" + std::to_string(css.size()) + " em, ";
  css += "p { color: red }";
  quillo::testing::TempDir dir;
  dir.write("big.yaml", "name: big\nbase_css: " + yamlQuoted(css) + "\n");
  std::string markdown;
  for (int i = 0; i < 500; ++i) markdown += "paragraph *" + std::to_string(i) + "*\n\n";
  auto got = NewConverter({dir.path()})->Convert({markdown, "big", {}});
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_TRUE(got->Warnings.empty());
  EXPECT_NE(got->HTML.find("<p style=\"color: red\">paragraph <em>499</em></p>"),
            std::string::npos);
}

TEST(HostileInputTest, HostileHtmlInMarkdownConvertsOrFails) {
  std::string deep, deepLinks, unclosed;
  for (int i = 0; i < 2000; ++i) deep += "<div><blockquote><ul><li>";
  for (int i = 0; i < 2000; ++i) deepLinks += "<a href=\"x\"><b>";
  for (int i = 0; i < 5000; ++i) unclosed += "<p><b><i><table><tr><td>";
  const std::vector<std::pair<std::string, std::string>> articles = {
      {"deep nesting", deep + "x"},
      {"deep links", deepLinks + "x"},
      {"unclosed tags", unclosed + "x"},
      {"svg",
       "<svg><a href=\"s\"><text>t<ul><li>breakout</li></ul></text></a>"
       "<foreignObject><ol><li>x</li></ol></foreignObject></svg>\n\n[l](y)"},
      {"mathml",
       "<math><mi><a href=\"m\">x</a></mi><annotation-xml encoding=\"text/html\">"
       "<ul><li>y</li></ul></annotation-xml></math>"},
      {"plaintext", "[a](b)\n\n<plaintext><ul><li>raw"},
  };
  auto converter = NewConverter({});
  for (const auto& [name, markdown] : articles) {
    ConvertInput input{markdown, "default", {}};
    input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = true;
    auto got = converter->Convert(input);
    // Either outcome is acceptable; what matters is that it ends.
    if (got) {
      EXPECT_FALSE(got->HTML.empty()) << name;
    } else {
      EXPECT_FALSE(got.error().text().empty()) << name;
    }
  }
}

// A megabyte of the smallest Markdown constructs makes hundreds of thousands
// of elements, each styled, coloured for dark mode and written out: every
// one must still convert (in bounded time: a hang is the ctest timeout),
// with no element lost.
TEST(HostileInputTest, ElementDenseMegabyteArticlesConvert) {
  struct Case {
    std::string name;
    std::string piece;   // repeated to fill a megabyte
    std::string marker;  // written once for each piece
  };
  const Case cases[] = {
      {"inline code", "`x` ", "<code "},
      {"bullet items", "- item\n", ">item</span>"},
      {"numbered items", "7. item\n", ">item</span>"},
      {"links", "[t](https://e.com/p) ", "<sup>"},
      {"headings", "## h\n", "<h2 "},
      {"bold", "**x** ", "<strong "},
      {"thematic breaks", "---\n\n", "<hr "},
  };
  auto converter = NewConverter({});
  for (const auto& c : cases) {
    const size_t times = (size_t{1} << 20) / c.piece.size();
    std::string markdown;
    markdown.reserve(times * c.piece.size());
    for (size_t i = 0; i < times; ++i) markdown += c.piece;
    ConvertInput input{markdown, "default", {}};
    input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = true;
    auto got = converter->Convert(input);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
    size_t seen = 0;
    for (size_t at = got->HTML.find(c.marker); at != std::string::npos;
         at = got->HTML.find(c.marker, at + 1)) {
      ++seen;
    }
    EXPECT_EQ(seen, times) << c.name;
  }
}

// Links nest inside SVG, and each nested link's reference line repeats the
// text of the links inside it: a small article could ask for gigabytes.
TEST(HostileInputTest, NestedLinkTextIsBounded) {
  std::string html = "<svg>";
  for (int i = 0; i < 1000; ++i) html += "<a href=\"x\">";
  html += std::string(70000, 'y');
  auto theme = theme::parseTheme("name: t\n");
  ASSERT_TRUE(theme.has_value());
  auto footnotes = [&](html::FragmentDoc& doc) { return convertLinksToFootnotes(doc, *theme); };
  auto got = testing::throughTree(html, footnotes);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "convert links to footnotes: link texts exceed 67108864 bytes");

  // A few nested links are converted, each with the text inside it.
  auto few = testing::throughTree("<svg><a href=\"1\">a<a href=\"2\">b</a></a></svg>", footnotes);
  ASSERT_TRUE(few.has_value()) << few.error().text();
  EXPECT_NE(few->find("[1] ab: 1</p>"), std::string::npos) << *few;
  EXPECT_NE(few->find("[2] b: 2</p>"), std::string::npos) << *few;
}

}  // namespace
}  // namespace quillo::convert
