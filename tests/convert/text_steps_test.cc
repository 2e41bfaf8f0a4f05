// The small steps of the conversion: bold punctuation, plain text, digest
// and the AIGC footer.
#include <gtest/gtest.h>

#include <string>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/converter.h"
#include "convert/digest.h"
#include "through_tree.h"

namespace quillo::convert {
namespace {

std::string digestOf(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  EXPECT_TRUE(doc.has_value());
  return doc ? digestOfPlainText(digestText(html::fragmentRoot(*doc)), kDigestLimit) : "";
}

TEST(BoldPunctuationTest, MovesTrailingMarksOutOfBold) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<strong>好的，</strong>", "<strong>好的</strong>，"},
      {"<strong>注意：！</strong>", "<strong>注意</strong>：！"},
      {"<p>a<strong>x。</strong>b<strong>y、</strong></p>",
       "<p>a<strong>x</strong>。b<strong>y</strong>、</p>"},
      {"<strong>x</strong>和<strong>y，</strong>", "<strong>x</strong>和<strong>y</strong>，"},
      {"<strong><em>a</em>b，</strong>", "<strong><em>a</em>b</strong>，"},
      {"<strong><strong>a，</strong></strong>", "<strong><strong>a</strong>，</strong>"},
      // Marks inside the text, half-width marks, attributes, bold ending in
      // an element: unchanged.
      {"<strong>a，b</strong>", "<strong>a，b</strong>"},
      {"<strong>ok,</strong>", "<strong>ok,</strong>"},
      {"<strong style=\"x\">好，</strong>", "<strong style=\"x\">好，</strong>"},
      {"<strong><em>a，</em></strong>", "<strong><em>a，</em></strong>"},
      {"<strong>，</strong>", "<strong></strong>，"},
      // Bold that a line break splits is bold all the same.
      {"<strong>a<br>\nb，</strong>", "<strong>a<br/>\nb</strong>，"},
      // Markup in a script or a comment is not bold text.
      {"<script>s='<strong>a，</strong>'</script><!-- <strong>b，</strong> -->",
       "<script>s='<strong>a，</strong>'</script><!-- <strong>b，</strong> -->"},
  };
  for (const auto& c : cases) {
    auto got =
        testing::throughTree(c.in, [](html::FragmentDoc& doc) { fixCJKBoldPunctuation(doc); });
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

// The marks join the text after the bold element, as a parser would read
// the written text.
TEST(BoldPunctuationTest, MarksJoinTheFollowingText) {
  auto doc = html::newFragmentDoc("<p><strong>好，</strong>然后</p>");
  ASSERT_TRUE(doc.has_value());
  fixCJKBoldPunctuation(*doc);
  const html::Node* p = html::fragmentRoot(*doc)->firstChild();
  ASSERT_EQ(p->lastChild(), p->firstChild()->nextSibling());
  EXPECT_EQ(p->lastChild()->data, "，然后");
}

TEST(PlainTextTest, ConcatenatesVisibleTextNodes) {
  struct Case {
    std::string html, text;
  };
  const Case cases[] = {
      {"<p>a</p><p>b</p>", "ab"},
      {"<p>a</p>\n<p>b</p>", "a\nb"},
      {"<p>x<img src=\"i.png\" alt=\"ALT\">y<!-- c -->z</p>", "xyz"},
      {"a &amp; b&nbsp;c", "a & b\u00a0c"},
      // Source and hidden content is not text a reader sees.
      {"<style>.x{color:red}</style><script>var a=1;</script>Hello world.", "Hello world."},
      {"a<template><p>t</p></template><noscript>n</noscript>b<svg><style>s</style></svg>", "ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToPlainText(c.html), c.text) << c.html;
}

TEST(DigestTest, CollapsesTrimsAndCuts) {
  const std::string letters200(200, 'a');
  const std::string exact120(120, 'b');
  std::string chinese;  // 50 characters of three bytes
  for (int i = 0; i < 50; ++i) chinese += "中";
  struct Case {
    std::string name, html, digest;
  };
  const Case cases[] = {
      {"short text unchanged", "<p>Hello</p>", "Hello"},
      {"white space collapsed", "<p> a \t\n b </p>\n<p>c</p>", "a b c"},
      {"200 letters", "<p>" + letters200 + "</p>", std::string(117, 'a') + "..."},
      {"exactly 120 bytes", "<p>" + exact120 + "</p>", exact120},
      {"Chinese cut at 39 characters", "<p>" + chinese + "</p>", chinese.substr(0, 117) + "..."},
      // Byte 117 inside a character: cut before it.
      {"cut before a split character", "<p>a" + chinese + "</p>",
       "a" + chinese.substr(0, 114) + "..."},
      {"cut before a split character (2)", "<p>ab" + chinese + "</p>",
       "ab" + chinese.substr(0, 114) + "..."},
      {"trailing spaces dropped at the cut", "<p>" + std::string(116, 'x') + "  yyyyyyy</p>",
       std::string(116, 'x') + "..."},
      // Ideographic spaces: kept inside, trimmed at the ends.
      {"ideographic spaces", "<p>\u3000甲\u3000乙\u3000</p>", "甲\u3000乙"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::string digest = digestOf(c.html);
    EXPECT_EQ(digest, c.digest) << c.name;
    EXPECT_LE(digest.size(), kDigestLimit) << c.name;
  }
}

// What the digest reads as a reader would: blocks apart, no source text, no
// marks the stages add for the layout.
TEST(DigestTest, ReadsTheArticleAsAReaderDoes) {
  struct Case {
    std::string name, html, digest;
  };
  const Case cases[] = {
      {"blocks written without a line feed", "<h2>标题</h2><p>a</p><p>b</p>", "标题 a b"},
      {"cells and line breaks", "<table><tr><td>a</td><td>b</td></tr></table>c<br>d", "a b c d"},
      {"inline elements join", "<p>a<strong>b</strong><em>c</em></p>", "abc"},
      {"script and style source",
       "<style>.x{color:red}</style><script>var a=1;</script>Hello world.", "Hello world."},
      {"template and noscript", "<template>t</template><noscript>n</noscript>x", "x"},
      {"footnote markers and the reference block",
       "<p>a<sup>[1]</sup></p><hr><p>参考链接</p><p>[1] l: http://x</p>", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(digestOf(c.html), c.digest) << c.name;
}

TEST(AIGCFooterTest, EndsTheArticleWithLineFeedAndFooter) {
  auto html =
      testing::throughTree("<p>x</p>", [](html::FragmentDoc& doc) { appendAIGCFooter(doc); });
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(*html,
            "<p>x</p>\n<p style=\"text-align: center; font-size: 13px; color: #9ca3af; "
            "margin-top: 48px; padding-top: 24px; border-top: 1px solid "
            "#e5e7eb;\">本文由 AI 辅助创作，作者进行了实测验证和编辑修改。</p>");
  // Its text follows the article's in the digest, after one space.
  EXPECT_EQ(digestOf(*html), "x 本文由 AI 辅助创作，作者进行了实测验证和编辑修改。");
}

// The digest of whole conversions: what the converter's stages add for the
// layout (list markers, the page) never reaches it, nor does source text.
TEST(ConvertDigestTest, HoldsOnlyWhatAReaderReads) {
  auto converter = NewConverter({});
  struct Case {
    std::string name, markdown, digest;
  };
  const Case cases[] = {
      {"script and style", "<style>.x{color:red}</style><script>var a=1;</script>Hello world.\n",
       "Hello world."},
      {"bullets", "- 列表一\n- 列表二\n", "列表一 列表二"},
      {"numbers", "1. 第一\n2. 第二\n\n之后\n", "第一 第二 之后"},
      {"nested list", "- a\n  - b\n- c\n", "a b c"},
      {"heading and paragraph", "## 小节\n正文\n", "小节 正文"},
      {"image caption", "![系统架构图](arch.png)\n\n正文第一段。\n", "正文第一段。"},
      {"caption from a title", "![a](a.png \"图一\")\n\n正文\n", "正文"},
      {"code line numbers", "```python\ndef f():\n  return 1\n```\n",
       "def f(): \u00a0\u00a0return 1"},
  };
  for (const char* theme : {"default", "midnight"}) {
    for (const auto& c : cases) {
      ConvertInput input{c.markdown, theme, {}};
      input.Options.DarkMode = input.Options.Footnotes = true;
      input.Options.LineNumbers = input.Options.Captions = true;
      auto got = converter->Convert(input);
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
      EXPECT_EQ(got->Digest, c.digest) << c.name << " with " << theme;
    }
  }
}

}  // namespace
}  // namespace quillo::convert
