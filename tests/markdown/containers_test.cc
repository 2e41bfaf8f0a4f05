/*
 * Tests the container stage together with the renderer that follows it. `render` expands `:::`
 * blocks with preprocessContainers, hands the result to one shared Renderer with the same colours
 * in its ArticleFeatures, and returns the HTML, or an empty string after recording the failure.
 * The tests check that HTML against the containers case file and against substrings: content of
 * each kind read as Markdown, block constructs inside boxes, colours taken from ContainerColors,
 * and markers made only by the stage. splitTitleBody is also tested on its own.
 */
#include "markdown/containers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "markdown/renderer.h"
#include "support/case_file.h"

namespace quillo::markdown {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The article's HTML for `markdown` with its containers expanded in
// `colors`, as the conversion renders it (the later stages aside).
std::string render(std::string_view markdown, const ContainerColors& colors = {}) {
  // Built on the first call and reused by every later call in this file. markdownToHTML is called
  // on it as const.
  static const Renderer renderer;
  ArticleFeatures features;
  // The same colours reach both the preprocessing stage and the renderer's features, so a colour
  // set in a test has one value throughout.
  features.containers = colors;
  auto html = renderer.markdownToHTML(preprocessContainers(colors, markdown), nullptr, features);
  // On failure the error text goes into the message and an empty string is returned, so the
  // caller's checks then fail instead of reading a missing value.
  EXPECT_TRUE(html.has_value()) << (html ? "" : html.error().text());
  return html.value_or("");
}

// Exact comparison with default colours, one case per example of the case file; a failure names
// the example's section.
TEST(ContainersTest, CaseFile) {
  auto text =
      base::readFile(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/markdown/containers.md");
  ASSERT_TRUE(text.has_value()) << text.error().text();
  auto examples = testing::parseExamples(*text);
  ASSERT_FALSE(examples.empty());
  for (const auto& example : examples) {
    EXPECT_EQ(render(example.input), example.expected) << "case: " << example.section;
  }
}

// The content of every kind is Markdown, as in the body and in GitHub
// alerts: nothing of what the author typed shows as typed.
TEST(ContainersTest, ContentIsMarkdown) {
  // `present` substrings must appear in the HTML and `absent` ones must not.
  struct Case {
    std::string what;
    std::string markdown;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // "callout 备注" is a callout whose type is non-ASCII text.
  const std::vector<std::string> kinds = {"callout tip", "callout 备注", "quote",   "highlight",
                                          "summary",     "dialogue",     "timeline"};
  for (const std::string& kind : kinds) {
    // A highlight's and a summary's first line is the title: the case
    // stands on the line after it.
    const std::string head =
        ":::" + kind + "\n" + (kind == "highlight" || kind == "summary" ? "标题\n" : "");
    // The last case always opens a dialogue, so for every kind but dialogue it checks a dialogue
    // line without the "> " prefix.
    const std::string reply = kind == "dialogue" ? "> " : "";
    const Case cases[] = {
        {"bold", head + "**粗体**\n:::\n", {"<strong>粗体</strong>"}, {"**"}},
        {"code", head + "`代码`\n:::\n", {"<code>代码</code>"}, {"`"}},
        {"link",
         head + "[链接](https://example.com)\n:::\n",
         {"<a href=\"https://example.com\""},
         {"]("}},
        {"emphasis and strike",
         head + "*斜体* ~~删除~~\n:::\n",
         {"<em", "斜体</em>", "<del", "删除</del>"},
         {"~~"}},
        {"raw HTML",
         head + "<b>HTML</b> 与 <span style=\"color: red\">红</span>\n:::\n",
         {"<b>HTML</b>", "<span style=\"color: red\">红</span>"},
         {"&lt;b&gt;"}},
        {"CJK spacing", head + "用Go写MQ\n:::\n", {"用 Go 写 MQ"}, {"用Go"}},
        {"bubble reply bold", ":::dialogue\n" + reply + "**粗体**\n:::\n", {"<strong"}, {"**"}},
    };
    for (const Case& c : cases) {
      const std::string html = render(c.markdown);
      for (const std::string& text : c.present) {
        EXPECT_THAT(html, HasSubstr(text)) << kind << ": " << c.what << "\n" << html;
      }
      for (const std::string& text : c.absent) {
        EXPECT_THAT(html, Not(HasSubstr(text))) << kind << ": " << c.what << "\n" << html;
      }
      // Beyond each case's own substrings, no output may keep the fence, fall back to a
      // blockquote, or show the word "quillo" that the marker-like comment in
      // MarkersComeOnlyFromTheStage carries.
      EXPECT_THAT(html, Not(HasSubstr(":::"))) << kind << ": " << c.what;
      EXPECT_THAT(html, Not(HasSubstr("<blockquote"))) << kind << ": " << c.what;
      EXPECT_THAT(html, Not(HasSubstr("quillo"))) << kind << ": " << c.what;
    }
  }
}

// Boxes that hold several lines take block constructs too.
TEST(ContainersTest, BlockConstructs) {
  struct Case {
    std::string markdown;
    std::vector<std::string> present;
  };
  // The quote case shows its curly quotes wrapping the whole content: the opening one before the
  // first paragraph's text and the closing one after the last paragraph's text, across the blank
  // line.
  const Case cases[] = {
      {":::callout tip\n第一段\n\n- 甲\n- 乙\n:::\n",
       {"<p style=\"margin: 0; color: inherit; font-size: inherit; line-height: "
        "inherit\">第一段</p>",
        "<ul>\n<li>甲</li>\n<li>乙</li>\n</ul>"}},
      {":::summary\n要点\n1. 一\n2. 二\n:::\n",
       {"<strong style=\"color: #1a6b5a;\">要点</strong>",
        "<ol>\n<li>一</li>\n<li>二</li>\n</ol>"}},
      {":::highlight\n标题\n```go\nfmt.Println(1)\n```\n:::\n", {"<pre", "Println"}},
      {":::callout warning\n| a | b |\n|---|---|\n| 1 | 2 |\n:::\n", {"<table>", "<td>1</td>"}},
      {":::quote\n第一段\n\n第二段\n:::\n",
       {"\u201C第一段</p>",
        "<p style=\"margin: 8px 0 0 0; color: inherit; font-size: inherit; "
        "line-height: inherit\">第二段\u201D</p>"}},
      {":::callout info\n正文[^1]\n:::\n\n[^1]: 注释\n", {"data-note-ref=\"1\""}},
      {":::callout info\n<div align=\"center\">\n居中\n</div>\n:::\n",
       {"<div align=\"center\">\n居中\n</div>"}},
  };
  for (const Case& c : cases) {
    const std::string html = render(c.markdown);
    for (const std::string& text : c.present) {
      EXPECT_THAT(html, HasSubstr(text)) << c.markdown << "\n" << html;
    }
  }
}

TEST(ContainersTest, ColoursComeFromTheLookup) {
  // Each field gets a different value, so a fragment found in the output names the field it came
  // from; for example "color: #000005;" can only be the highlight title.
  ContainerColors colors;
  colors.dialogue = "#000001";
  colors.dialogueText = "#000002";
  colors.timeline = "#000003";
  colors.quote = "#000004";
  colors.highlightTitle = "#000005";
  colors.highlightBackground = "#000006";
  colors.highlightBorder = "#000007";
  colors.summaryTitle = "#000008";
  colors.summaryBackground = "#000009";
  colors.summaryBorder = "#00000a";
  struct Case {
    std::string markdown;
    std::vector<std::string> fragments;
  };
  // These inputs end at the closing ":::" with no line feed after it.
  const Case cases[] = {
      {":::dialogue\n> hi\n:::", {"background: #000001; color: #000002;"}},
      {":::timeline\nx\n:::", {"background: #000003;"}},
      {":::quote\nx\n:::", {"border-left: 4px solid #000004;"}},
      {":::highlight\nt\nb\n:::", {"background: #000006;", "solid #000007;", "color: #000005;"}},
      {":::summary\nt\n:::", {"background: #000009;", "solid #00000a;", "color: #000008;"}},
  };
  for (const auto& c : cases) {
    std::string html = render(c.markdown, colors);
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(html.find(fragment), std::string::npos) << c.markdown << " lacks " << fragment;
    }
  }
}

TEST(ContainersTest, SplitTitleBody) {
  struct Case {
    std::string text, defaultTitle, title, body;
  };
  // The first non-blank line is the title and the rest, trimmed at both ends, is the body; with no
  // text left, the default title is used. In the last case the first line holds only blanks, so
  // the title is "d" and the body keeps its inner line feed as "body \n more".
  const Case cases[] = {
      {"标题\n正文", "", "标题", "正文"},
      {"only", "总结", "only", ""},
      {"", "总结", "总结", ""},
      {"  \n body \n more ", "d", "d", "body \n more"},
  };
  for (const auto& c : cases) {
    auto [title, body] = splitTitleBody(c.text, c.defaultTitle);
    EXPECT_EQ(title, c.title) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

// Only the container stage makes a container: a quote an author writes with
// a comment like the marker stays a quote, and a callout's type cannot end
// the marker early.
TEST(ContainersTest, MarkersComeOnlyFromTheStage) {
  // An author's comment shaped like a marker inside a quote is left as a plain blockquote.
  EXPECT_THAT(render("> <!-- quillo callout tip-->\n> x\n"), HasSubstr("<blockquote>"));
  // The callout type comes out upper-cased and escaped, so its "-->" does not close anything and
  // "<i>" is not markup, and the body line "x" still renders as a paragraph.
  const std::string html = render(":::callout a-->b<i>\nx\n:::\n");
  EXPECT_THAT(html, HasSubstr("A--&gt;B&lt;I&gt;</section>"));
  EXPECT_THAT(html, HasSubstr(">x</p>"));
}

}  // namespace
}  // namespace quillo::markdown
