#include "wechat/publish_check.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::wechat {
namespace {

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// WeChat's 20,000 characters are those of the article's text; the markup
// and the inline styles every theme writes count only against the 1 MB.
TEST(PublishCheckTest, ContentLimitsCountTextCharactersAndHtmlBytes) {
  const std::string styled = "<p style=\"font-size: 16px; line-height: 1.8; color: #333333\">";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"a styled article of 2,000 characters of text",
       repeat(styled + "正文一二三四五六七八九</p>", 200),
       {}},
      {"19,999 characters of text", "<p>" + repeat("字", 19999) + "</p>", {}},
      {"20,000 characters of text",
       "<p>" + repeat("字", 20000) + "</p>",
       {"content has 20000 characters of text; WeChat takes fewer than 20000"}},
      // What the converter writes: blocks on lines of their own. The line
      // feeds between them are no text a reader sees.
      {"1,000 paragraphs of 19 characters, one per line",
       repeat("<p>" + repeat("字", 19) + "</p>\n", 1000),
       {}},
      {"1 MB of markup with little text",
       repeat(styled + "a</p>", 16000),
       {"content has 1056000 bytes; WeChat takes fewer than 1048576"}},
  };
  for (const Case& c : cases) {
    DraftArticle article;
    article.Title = "T";
    article.Content = c.content;
    std::vector<std::string> got;
    for (const PublishProblem& p : checkArticle(article)) got.push_back(p.message);
    EXPECT_EQ(got, c.problems) << c.name;
  }
  EXPECT_EQ(contentCharacters("<p style=\"color: red\">ab<b>中</b></p>"), 3u);
}

TEST(PublishCheckTest, ContentCharactersAreTheVisibleText) {
  struct Case {
    const char* html;
    size_t chars;
  };
  const Case cases[] = {
      {"<p>ab</p>\n<p>cd</p>\n", 4},
      {"<ul>\n<li>a</li>\n<li>b</li>\n</ul>", 2},
      {"<p>a<br>\nb</p>", 2},
      // Between two inline elements a line feed shows as a space.
      {"<p><b>a</b>\n<i>b</i></p>", 3},
      {"<p>a b</p>", 3},
      // Code shows every character, its line ends included.
      {"<pre>a\n\nb</pre>", 4},
      {"<pre><span>a</span>\n<span>b</span></pre>", 3},
      {"<p>a</p><script>var x = 1;</script><style>p{}</style>", 1},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(contentCharacters(c.html), c.chars) << c.html;
}

}  // namespace
}  // namespace quillo::wechat
