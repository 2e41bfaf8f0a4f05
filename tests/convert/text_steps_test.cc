// The text steps of the conversion: bold punctuation, plain text, digest and
// the AIGC footer.
#include <gtest/gtest.h>

#include <string>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/digest.h"

namespace quillo::convert {
namespace {

TEST(BoldPunctuationTest, MovesTrailingMarksOutOfBold) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<strong>好的，</strong>", "<strong>好的</strong>，"},
      {"<strong>注意：！</strong>", "<strong>注意</strong>：！"},
      {"<p>a<strong>x。</strong>b<strong>y、</strong></p>",
       "<p>a<strong>x</strong>。b<strong>y</strong>、</p>"},
      // The middle may run over an earlier bold element on the same line.
      {"<strong>x</strong>和<strong>y，</strong>", "<strong>x</strong>和<strong>y</strong>，"},
      // Marks inside the text, half-width marks, attributes, line feeds: unchanged.
      {"<strong>a，b</strong>", "<strong>a，b</strong>"},
      {"<strong>ok,</strong>", "<strong>ok,</strong>"},
      {"<strong style=\"x\">好，</strong>", "<strong style=\"x\">好，</strong>"},
      {"<strong>a\nb，</strong>", "<strong>a\nb，</strong>"},
      {"<strong>，</strong>", "<strong></strong>，"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixCJKBoldPunctuation(c.in), c.out) << c.in;
}

TEST(PlainTextTest, ConcatenatesTextNodes) {
  struct Case {
    std::string html, text;
  };
  const Case cases[] = {
      {"<p>a</p><p>b</p>", "ab"},
      {"<p>a</p>\n<p>b</p>", "a\nb"},
      {"<p>x<img src=\"i.png\" alt=\"ALT\">y<!-- c -->z</p>", "xyz"},
      {"a &amp; b&nbsp;c", "a & b\u00a0c"},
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
    std::string digest = generateDigest(c.html, kDigestLimit);
    EXPECT_EQ(digest, c.digest) << c.name;
    EXPECT_LE(digest.size(), kDigestLimit) << c.name;
  }
}

TEST(AIGCFooterTest, AppendsLineFeedAndFooter) {
  std::string html = appendAIGCFooter("<p>x</p>");
  EXPECT_EQ(html, "<p>x</p>\n" + std::string(kAIGCFooter));
  EXPECT_TRUE(html.ends_with("本文由 AI 辅助创作，作者进行了实测验证和编辑修改。</p>"));
  // Its text follows the article's in the digest, after one space.
  EXPECT_EQ(generateDigest(html, kDigestLimit),
            "x 本文由 AI 辅助创作，作者进行了实测验证和编辑修改。");
}

}  // namespace
}  // namespace quillo::convert
