// Real articles through Convert: nothing the writer wrote is lost or
// garbled on the way, whatever code, markup, badges, tables or stray control
// characters it holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "markdown/renderer.h"
#include "support/run_process.h"

namespace quillo::convert {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each test writes a theme named plain that holds nothing but its name, and the converter loads it
// from the temporary themes directory.
class WholeArticleTest : public ::testing::Test {
 protected:
  // A failed conversion records a test failure and returns an empty ConvertResult, so the caller's
  // own expectations fail rather than read an empty expected.
  ConvertResult convert(const std::string& markdown, bool footnotes = false) {
    auto converter = NewConverter({dir_.path() + "/themes"});
    ConvertOptions options;
    options.Footnotes = footnotes;
    auto result = converter->Convert(ConvertInput{markdown, "plain", options});
    EXPECT_TRUE(result.has_value()) << result.error().text();
    return result.value_or(ConvertResult{});
  }

  // SetUp runs before each test body, so the theme file exists before any converter is created.
  void SetUp() override { dir_.write("themes/plain.yaml", "name: plain\n"); }

  testing::TempDir dir_;
};

// Concatenates piece times times; zero times gives an empty string.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// MathJax draws \href as a link inside the formula's SVG: the formula stays
// drawn, and the reference marker follows it rather than breaking it.
TEST_F(WholeArticleTest, LinkInAFormulaKeepsTheFormula) {
  ConvertOptions options;
  // Formulas have to be on for the MathJax SVG to appear, and footnotes for the link to become a
  // numbered reference.
  options.Footnotes = options.Formulas = true;
  auto result = NewConverter({dir_.path() + "/themes"})
                    ->Convert(ConvertInput{"质能 $\\href{https://example.com}{E=mc^2}$ 方程\n",
                                           "plain", options});
  ASSERT_TRUE(result.has_value()) << result.error().text();
  const std::string& html = result->HTML;
  // If no svg is found, begin is npos, and searching from npos also gives npos, so the assertion
  // below catches it.
  const size_t begin = html.find("<svg");
  const size_t end = html.find("</svg>", begin);
  ASSERT_NE(end, std::string::npos) << html;
  const std::string svg = html.substr(begin, end - begin);
  // At least five tags inside the SVG shows the formula is still drawn rather than reduced to an
  // empty element.
  EXPECT_GE(std::count_if(svg.begin(), svg.end(), [](char c) { return c == '<'; }), 5) << svg;
  EXPECT_THAT(svg, HasSubstr("<path"));
  EXPECT_THAT(svg, Not(HasSubstr("<a")));
  EXPECT_THAT(svg, Not(HasSubstr("<sup")));
  // The reference marker comes right after the closing svg tag, outside the formula.
  EXPECT_THAT(html.substr(end), ::testing::StartsWith("</svg><sup><span"));
  // The reference line has nothing before its colon.
  EXPECT_THAT(html, HasSubstr("[1] : https://example.com</p>"));
}

// An element's own style meets the theme's rules, the WeChat fixes and the
// other readers of styles with its url() whole.
TEST_F(WholeArticleTest, OwnStyleKeepsItsDataUrl) {
  // The element's own style holds a data URL whose semicolon and commas must not be taken as
  // declaration separators.
  auto result = NewConverter({})->Convert(ConvertInput{
      "<p style=\"background: url(data:image/png;base64,AAAA); color: #000\">x</p>\n", "default",
      ConvertOptions{}});
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // The trailing "; " shows more declarations follow the element's own ones, which stay first and
  // unsplit.
  EXPECT_THAT(result->HTML,
              HasSubstr("style=\"background: url(data:image/png;base64,AAAA); color: #000; "));
}

TEST_F(WholeArticleTest, CodeKeepsItsCommentLines) {
  struct Case {
    std::string markdown;
    std::string title;
    std::string kept;  // in the HTML
  };
  // Lines starting with "#" inside fenced or indented code must stay code and not become headings;
  // the title comes from a real heading, and the third case has none, so its title is empty.
  const Case cases[] = {
      {"Intro\n\n```bash\n# install deps\npip install foo\n```\n\n# Real Title", "Real Title",
       "# install deps"},
      {"~~~python\n# a comment\nx = 1\n~~~\n# T\n", "T", "# a comment"},
      {"1. step\n\n   ```sh\n   # in a list\n   ```\n", "", "# in a list"},
  };
  for (const auto& c : cases) {
    ConvertResult result = convert(c.markdown);
    EXPECT_EQ(result.Title, c.title) << c.markdown;
    EXPECT_THAT(result.HTML, HasSubstr(c.kept)) << c.markdown;
  }
}

// Spaces go between CJK and ASCII in prose only.
TEST_F(WholeArticleTest, CJKSpacingOnlyInProse) {
  struct Case {
    std::string markdown;
    std::string present;  // in the HTML
  };
  // Spacing touches only visible prose: link text gets a space ("文档 a"), while URLs,
  // percent-encoded hrefs, attributes, code, kbd and pre keep their text as written.
  const Case cases[] = {
      {"![图](图1.png)", "<img src=\"%E5%9B%BE1.png\" alt=\"图\""},
      {"装好`npm i包`再说", "装好<code>npm i包</code>再说"},
      {"[文档a](说明a.md)", "<a href=\"%E8%AF%B4%E6%98%8Ea.md\">文档 a</a>"},
      {"<https://x.com/中a>", "<a href=\"https://x.com/%E4%B8%ADa\">https://x.com/中a</a>"},
      {"www.例子a.com/路径b", "www.例子a.com/路径b</a>"},
      {"https://zh.wikipedia.org/wiki/中文Wiki", ">https://zh.wikipedia.org/wiki/中文Wiki</a>"},
      {"<img src=\"图1.png\" alt=\"图1\" title='版本2'>",
       "src=\"图1.png\" alt=\"图1\" title=\"版本2\""},
      {"<span data-x=\"中a\">中a</span>", "<span data-x=\"中a\">中 a</span>"},
      {"<kbd>中a</kbd>和<code>b中</code>", "<kbd>中a</kbd>和<code>b中</code>"},
      {"~~~\n中a\n~~~", "中a<br/></pre>"},
      {"para\n\n    缩进code\n", "<code>缩进code<br/></code>"},
      {"<div>\n版本2发布\n</div>", "版本 2 发布"},
      // Han beside Latin gets a space; full-width punctuation gets none.
      {"使用Linux系统，World版本2。", "使用 Linux 系统，World 版本 2。"},
      {"**粗体a**和*b斜体*", "<strong>粗体 a</strong>和<em>b 斜体</em>"},
      // A bare address is a word of its own and ends where CJK meets it.
      {"详见https://example.com获取",
       "详见 <a href=\"https://example.com\">https://example.com</a> 获取"},
      {"联系me@example.com获取", "联系 <a href=\"mailto:me@example.com\">me@example.com</a> 获取"},
      {"见https://x.org/文档，完",
       "见 <a href=\"https://x.org/%E6%96%87%E6%A1%A3\">https://x.org/文档</a>，完"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(convert(c.markdown).HTML, HasSubstr(c.present)) << c.markdown;
  }
}

TEST_F(WholeArticleTest, TitleIsPlainText) {
  struct Case {
    std::string markdown;
    std::string title;
  };
  // Images, emphasis, code marks and links are dropped from the title, entities are decoded, and a
  // leading byte-order mark does not stop the heading from being found.
  const Case cases[] = {
      {"# <img src=\"./logo.svg\"/> zhlint\n", "zhlint"},
      {"# Juice ![](x.gif)\n", "Juice"},
      {"# **快速** `入门` &amp; [指南](g.md)\n", "快速 入门 & 指南"},
      {"\xEF\xBB\xBF# 标题\n\n正文\n", "标题"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.markdown).Title, c.title) << c.markdown;
  // The title heading is removed from the article once it has become the title.
  EXPECT_THAT(convert("\xEF\xBB\xBF# 标题\n\n正文\n").HTML, Not(HasSubstr("标题")));
}

TEST_F(WholeArticleTest, DigestLeavesReferencesOut) {
  // The two linked badges become references 1 and 2, which is why the docs link is number 3; the
  // digest holds neither markers nor the reference block.
  ConvertResult result = convert(
      "[![build](https://ci/b.svg)](https://ci) [![npm](n.svg)](https://npm)\n\n"
      "The complete solution, see [the docs](https://docs).\n",
      true);
  EXPECT_EQ(result.Digest, "The complete solution, see the docs.");
  EXPECT_THAT(result.HTML, HasSubstr("[3] the docs: https://docs"));
}

TEST_F(WholeArticleTest, LinkedImagesStay) {
  ConvertResult result = convert(
      "[![banner](banner.png)](https://site.example)\n\n[![a](a.svg) ![b](b.svg)](https://x)\n",
      true);
  // Images inside links are kept and listed in document order.
  EXPECT_THAT(result.Images, ElementsAre("banner.png", "a.svg", "b.svg"));
  for (const char* src : {"src=\"banner.png\"", "src=\"a.svg\"", "src=\"b.svg\""}) {
    EXPECT_THAT(result.HTML, HasSubstr(src));
  }
  EXPECT_THAT(result.HTML, HasSubstr("[1] : https://site.example"));
  // The second link's text is only the space between its two images, which gives the label its
  // extra space.
  EXPECT_THAT(result.HTML, HasSubstr("[2]  : https://x"));
}

TEST_F(WholeArticleTest, ManyOrdinaryTablesConvert) {
  // Ten columns by twenty rows, repeated 260 times; with no warning expected, size alone must not
  // switch tables off.
  std::string table = "| h | h | h | h | h | h | h | h | h | h |\n" + repeat("|---", 10) + "|\n" +
                      repeat("| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 |\n", 20) + "\n";
  ConvertResult result = convert(repeat(table, 260));
  EXPECT_THAT(result.HTML, HasSubstr("<table"));
  EXPECT_THAT(result.Warnings, IsEmpty());
}

TEST_F(WholeArticleTest, ExtensionsSwitchedOffAreWarnedAbout) {
  struct Case {
    std::string markdown;
    std::string warning;
  };
  const Case cases[] = {
      {repeat(repeat("|", 3000) + "\n", 10), "markdown tables off"},
      {repeat("www.", 5000) + "\n", "markdown autolinks off"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(convert(c.markdown).Warnings, ElementsAre(HasSubstr(c.warning)));
  }
}

TEST_F(WholeArticleTest, ControlCharactersNeverShowAsReplacement) {
  // Vertical tab and form feed become line breaks, the other control characters are dropped, and
  // none of them turns into the replacement character, in the HTML or in the digest.
  ConvertResult result = convert("第一行\v第二行\f分页\x01x\x7fy\xC2\x85z\n", true);
  EXPECT_THAT(result.HTML, Not(HasSubstr("\xEF\xBF\xBD")));
  EXPECT_THAT(result.HTML, HasSubstr("第一行<br/>\n第二行<br/>\n分页 xyz"));
  EXPECT_EQ(result.Digest, "第一行 第二行 分页 xyz");
  // Character references bring none back either.
  result = convert("a&#11;b&#x85;c&#x7f;d&#1;e\n");
  EXPECT_THAT(result.HTML, HasSubstr(">a\nbcde<"));
}

}  // namespace
}  // namespace quillo::convert

namespace quillo::convert {
namespace {

// Unlike the fixture above, convert returns the expected itself, so tests can inspect the error.
class NotesAndAlertsTest : public ::testing::Test {
 protected:
  std::expected<ConvertResult, base::Error> convert(const std::string& markdown, bool footnotes) {
    auto converter = NewConverter({dir_.path() + "/themes"});
    ConvertOptions options;
    options.Footnotes = footnotes;
    return converter->Convert(ConvertInput{markdown, "plain", options});
  }

  void SetUp() override { dir_.write("themes/plain.yaml", "name: plain\n"); }

  testing::TempDir dir_;
};

// One note referenced twice and one inline link, so numbering and marker reuse can both be
// checked.
constexpr std::string_view kArticle =
    "正文[^1]，见[站点](https://a.example)，再见[^1]。\n\n"
    "[^1]: 脚注内容note含 **粗体**\n";

TEST_F(NotesAndAlertsTest, NotesJoinTheLinksInOneBlock) {
  auto got = convert(std::string(kArticle), true);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  const std::string& html = got->HTML;
  EXPECT_THAT(html, HasSubstr(">注释与参考链接</p>"));
  EXPECT_THAT(html, HasSubstr(">[1] 脚注内容 note 含 <strong"));
  // Notes and links share one block and one numbering: the note is 1 and the link 2, and the
  // repeated note reuses 1, so there is no 3.
  EXPECT_THAT(html, HasSubstr(">[2] 站点：https://a.example</p>"));
  EXPECT_EQ(html.find("[3]"), std::string::npos);
  // The marker of the note, twice, and of the link, in the links' style.
  size_t markers = 0;
  for (size_t at = html.find("<sup><span"); at != std::string::npos;
       at = html.find("<sup><span", at + 1)) {
    ++markers;
  }
  EXPECT_EQ(markers, 3u);
  // No in-page anchors, ids, note attributes or percent-encoded Chinese are left in the output.
  for (std::string_view anchor : {"href=\"#", " id=", "data-note", "%E8"}) {
    EXPECT_THAT(html, Not(HasSubstr(anchor)));
  }
  EXPECT_EQ(got->Digest, "正文，见站点，再见。");
}

TEST_F(NotesAndAlertsTest, WithoutLinkConversionNotesStillRender) {
  auto got = convert(std::string(kArticle), false);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_THAT(got->HTML, HasSubstr("<a href=\"https://a.example\""));
  EXPECT_THAT(got->HTML, HasSubstr(">注释</p>"));
  EXPECT_THAT(got->HTML, HasSubstr(">[1] 脚注内容 note 含 <strong"));
  EXPECT_THAT(got->HTML, Not(HasSubstr("参考链接")));
  // With link conversion off the digest is unchanged, and the note block keeps its shorter
  // heading.
  EXPECT_EQ(got->Digest, "正文，见站点，再见。");
}

// The commands answer this kind of error as invalid input.
TEST_F(NotesAndAlertsTest, MissingDefinitionIsItsOwnKindOfError) {
  // The [^code] inside inline code is not a reference, so the error names only [^x].
  auto got = convert("正文[^x]\n\n`[^code]`\n", true);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().is(markdown::ErrUndefinedFootnote));
  EXPECT_EQ(got.error().text(), "footnote [^x] has no definition");
}

TEST_F(NotesAndAlertsTest, AlertIsTheCalloutBox) {
  // The alert becomes a callout section with its own heading; neither the blockquote nor the
  // [!WARNING] marker survives, and the note marker inside it still renders.
  auto got = convert("> [!WARNING]\n> 小心[^w]\n\n[^w]: 注\n", true);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_THAT(got->HTML, HasSubstr("\u26A0\uFE0F WARNING</section>"));
  EXPECT_THAT(got->HTML, HasSubstr("小心<sup><span"));
  EXPECT_THAT(got->HTML, Not(HasSubstr("blockquote")));
  EXPECT_THAT(got->HTML, Not(HasSubstr("[!WARNING]")));
}

}  // namespace
}  // namespace quillo::convert
