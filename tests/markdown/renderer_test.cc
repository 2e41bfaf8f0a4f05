#include "markdown/renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "markdown/code_block.h"
#include "markdown/containers.h"
#include "support/case_file.h"

namespace quillo::markdown {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string render(std::string_view markdown) {
  static const Renderer renderer;
  auto html = renderer.markdownToHTML(markdown);
  EXPECT_TRUE(html.has_value());
  return html.value_or("");
}

size_t count(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

// The text a reader copies out of a block: tags dropped, each line break
// a line feed, no-break spaces plain spaces, entities decoded.
std::string copiedText(std::string_view html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    if (html.substr(i).starts_with("<br>")) {
      out += '\n';
      i += 4;
    } else if (html[i] == '<') {
      i = html.find('>', i) + 1;
    } else if (html.substr(i).starts_with(kNoBreakSpace)) {
      out += ' ';
      i += kNoBreakSpace.size();
    } else if (html[i] == '&') {
      size_t end = html.find(';', i);
      std::string_view entity = html.substr(i, end + 1 - i);
      out += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&quot;" ? "\"" : "&";
      i = end + 1;
    } else {
      out += html[i++];
    }
  }
  return out;
}

TEST(RendererTest, CodeIndentationSurvivesTheEditorAndCopiesOutUnchanged) {
  const std::string code =
      "int main() {\n  if (a  &&  b) {\n    return \"<x>\";   // aligned\n  }\n\n}\n";
  for (const char* info : {"cpp", "", "nosuchlang"}) {
    std::string html = render("```" + std::string(info) + "\n" + code + "```\n");
    SCOPED_TRACE(info);
    // No run of plain blanks and no line feed is left for the editor to drop.
    EXPECT_THAT(html, Not(HasSubstr("  ")));
    EXPECT_THAT(html, Not(HasSubstr("\n")));
    EXPECT_EQ(count(html, "<br>"), 6u);
    EXPECT_EQ(copiedText(html), code);
  }
  // A tab reaches the next multiple of four columns.
  EXPECT_EQ(copiedText(render("```\nab\tc\n\td\n```\n")), "ab  c\n    d\n");
}

TEST(RendererTest, CaseFile) {
  auto text = base::readFile(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/markdown/rendering.md");
  ASSERT_TRUE(text.has_value()) << text.error().text();
  auto examples = testing::parseExamples(*text);
  ASSERT_FALSE(examples.empty());
  for (const auto& example : examples) {
    EXPECT_EQ(render(example.input), example.expected) << "case: " << example.section;
  }
}

// An alert is drawn by the callout container's own frame, so the two cannot
// drift apart; only a marker alone on the quote's first line makes one.
TEST(RendererTest, AlertsBecomeTheMatchingCallouts) {
  auto callout = [](std::string_view kind, std::string_view title, std::string_view body) {
    CalloutFrame frame = calloutFrame(ContainerColors{}, kind, title);
    return frame.opening + "\n" + std::string(body) + frame.closing + "\n";
  };
  struct Case {
    std::string markdown;
    std::string expected;
  };
  const Case cases[] = {
      {"> [!NOTE]\n> 正文", callout("info", "NOTE", "<p style=\"color: inherit\">正文</p>\n")},
      {"> [!TIP]\n> a", callout("tip", "TIP", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!IMPORTANT]\n> a", callout("info", "IMPORTANT", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!WARNING]\n> a", callout("warning", "WARNING", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!CAUTION]\n> a", callout("danger", "CAUTION", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!caution]\n> a", callout("danger", "CAUTION", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!Tip]  \n> a", callout("tip", "TIP", "<p style=\"color: inherit\">a</p>\n")},
      {"> [!NOTE]\n>\n> **one**\n>\n> - two",
       callout("info", "NOTE",
               "<p style=\"color: inherit\"><strong>one</strong></p>\n"
               "<ul>\n<li>two</li>\n</ul>\n")},
      {"> [!NOTE]", callout("info", "NOTE", "")},
      {"- > [!TIP]\n  > a", "<ul>\n<li>\n" +
                                callout("tip", "TIP", "<p style=\"color: inherit\">a</p>\n") +
                                "</li>\n</ul>\n"},
      // Not alerts: text before or after the marker, an unknown kind, code.
      {"> 注意 [!NOTE]", "<blockquote>\n<p>注意 [!NOTE]</p>\n</blockquote>\n"},
      {"> [!NOTE] 正文", "<blockquote>\n<p>[!NOTE] 正文</p>\n</blockquote>\n"},
      {"> [!DANGER]\n> a", "<blockquote>\n<p>[!DANGER]<br>\na</p>\n</blockquote>\n"},
      {"> [ !NOTE]\n> a", "<blockquote>\n<p>[ !NOTE]<br>\na</p>\n</blockquote>\n"},
      {"> `[!NOTE]`\n> a", "<blockquote>\n<p><code>[!NOTE]</code><br>\na</p>\n</blockquote>\n"},
      {"> # [!NOTE]\n> a", "<blockquote>\n<h1>[!NOTE]</h1>\n<p>a</p>\n</blockquote>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown), c.expected) << c.markdown;
}

TEST(RendererTest, AlertAndCalloutContainerShareTheirBox) {
  static const Renderer renderer;
  auto container =
      renderer.markdownToHTML(processCallout(ContainerColors{}, ":::callout warning\nbody\n:::"));
  ASSERT_TRUE(container.has_value());
  CalloutFrame frame = calloutFrame(ContainerColors{}, "warning", "WARNING");
  EXPECT_EQ(*container, frame.opening +
                            "\n<p style=\"margin: 0; color: inherit; font-size: inherit; "
                            "line-height: inherit\">body</p>\n" +
                            frame.closing + "\n");
  EXPECT_THAT(frame.opening, HasSubstr("WARNING"));
}

// A reference to a note that is never defined is a mistake in the article;
// text that merely looks like one is not.
TEST(RendererTest, NoteReferenceWithoutDefinitionIsAnError) {
  static const Renderer renderer;
  struct Case {
    std::string markdown;
    std::string label;  // empty: no error
  };
  const Case cases[] = {
      {"正文[^x]", "x"},
      {"a[^1] b[^missing]\n\n[^1]: one", "missing"},
      {"- item *with [^deep note]*", "deep note"},
      {"> quoted[^q]", "q"},
      {"| h |\n|---|\n| cell[^t] |", "t"},
      {"a \\\\[^e] b", "e"},  // an escaped backslash, then a bare bracket
      {"a[^n]\n\n[^N]: labels match in any case", ""},
      {"a \\[^x] b", ""},
      {"a `[^x]` b", ""},
      // A code span's "[^x]" does not make an escaped one beside it a reference.
      {"a \\[^x] and `[^x]`\n\n[^x]: defined", ""},
      {"`[^x]` then \\[^x]", ""},
      {"``a ` [^x]`` \\[^x]", ""},
      {"a `[^x]` b[^y]", "y"},
      {"\\`[^z]` stays text", "z"},  // an escaped backtick opens no code span
      {"`` [^w] ` b", "w"},          // an unclosed run is plain text
      {"```\n[^x]\n```", ""},
      {"    [^x]", ""},
      {"a &#91;^x] b", ""},
      {"<p>[^x]</p>", ""},
      {"[^]", ""},
      {"[^x](https://example.com)", ""},
      // An escaped reference beside a defined one is text, however the
      // label is written; an undefined one beside them is still found.
      {"正文[^x]，字面 \\[^x]。\n\n[^x]: 注释内容", ""},
      {"\\[^x] before [^x]\n\n[^x]: one", ""},
      {"a[^X] and \\[^X]\n\n[^x]: labels fold case", ""},
      {"a[^x] \\[^x] b[^y] \\[^y]\n\n[^x]: one", "y"},
      {"\\[^a] [^a] [^b] [^c]\n\n[^a]: x\n\n[^c]: z", "b"},
  };
  for (const Case& c : cases) {
    auto html = renderer.markdownToHTML(c.markdown);
    if (c.label.empty()) {
      EXPECT_TRUE(html.has_value()) << c.markdown << ": " << html.error().text();
      continue;
    }
    ASSERT_FALSE(html.has_value()) << c.markdown;
    EXPECT_TRUE(html.error().is(ErrUndefinedFootnote)) << c.markdown;
    EXPECT_EQ(html.error().text(), "footnote [^" + c.label + "] has no definition");
  }
}

TEST(RendererTest, HighlightedBlockHasOneFlexSpanPerLineAndNoCode) {
  std::string html = render("```python\nimport os\n\ndef f(x):\n    return \"<s>\"\n```\n");
  EXPECT_THAT(html, StartsWith("<pre data-lang=\"python\"><span style=\"display:flex;\"><span>"));
  EXPECT_EQ(count(html, "<span style=\"display:flex;\"><span>"), 4u);
  EXPECT_EQ(count(html, "</span></span>"), 4u);
  EXPECT_THAT(html, Not(HasSubstr("<code")));
  EXPECT_THAT(html, HasSubstr("&lt;s&gt;"));
  // The keyword is styled; a style is "name:value" pairs joined by ";".
  EXPECT_THAT(html, HasSubstr("<span style=\"color:#"));
  EXPECT_THAT(html, Not(HasSubstr(": ")));
  EXPECT_THAT(html, Not(HasSubstr("background")));
  // The line's break stays inside its inner span; nothing follows </pre>.
  EXPECT_THAT(html, HasSubstr("<br></span></span>"));
  EXPECT_TRUE(html.ends_with("</span></span></pre>")) << html;
}

TEST(RendererTest, LanguageLookup) {
  struct Case {
    std::string info;
    bool highlighted;
  };
  const Case cases[] = {
      {"Python", true},            // name, other case
      {"py", true},                // file extension
      {"golang", true},            // alias
      {"Makefile", true},          // file name
      {"cpp", true},               // extension of a name with symbols
      {"python {nohl}", true},     // a bare name: the attribute block is ignored whole
      {"python {nohl=1}", false},  // nohl with any value
      {"python {linenos=true nohl=x}", false},
      {"nosuchlang", false},
  };
  for (const auto& c : cases) {
    std::string html = render("```" + c.info + "\nint x = 1;\n```\n");
    EXPECT_EQ(html.find("display:flex;") != std::string::npos, c.highlighted) << c.info;
    std::string lang = c.info.substr(0, c.info.find(' '));
    EXPECT_THAT(html, StartsWith("<pre data-lang=\"" + lang + "\">")) << c.info;
  }
}

TEST(RendererTest, FenceInfoParsing) {
  struct Case {
    std::string info;
    std::string language;
    bool noHighlight;
  };
  const Case cases[] = {
      {"", "", false},
      {"go", "go", false},
      {"go {nohl=true}", "go", true},
      {"go   {nohl=true}  ", "go", true},
      {"go {nohl}", "go", false},
      {"go {a=1 nohl}", "go", false},
      {"go nohl=true", "go", false},
      {"go {hl_lines=2 nohl=false}", "go", true},
  };
  for (const auto& c : cases) {
    FenceInfo info = parseFenceInfo(c.info);
    EXPECT_EQ(info.language, c.language) << c.info;
    EXPECT_EQ(info.noHighlight, c.noHighlight) << c.info;
  }
}

}  // namespace
}  // namespace quillo::markdown

namespace quillo::markdown {
namespace {

// Two extensions of the parser library cost the square of a line's length on
// some inputs (the autolink extension in two ways); above a work budget the document renders
// without them.
TEST(RendererTest, QuadraticInputsDropTheCostlyExtension) {
  std::string manyWww;
  for (int i = 0; i < 20000; ++i) manyWww += "www.a_";
  std::string wideRow;
  for (int i = 0; i < 20000; ++i) wideRow += "a|";
  std::string manyEmails, emailLines;
  for (int i = 0; i < 20000; ++i) manyEmails += "a@b.c ";
  for (int i = 0; i < 2000; ++i) emailLines += "write to a@b.c or c@d.e\n";
  struct Case {
    std::string name;
    std::string markdown;
    std::string present;
    std::string absent;
  };
  const Case cases[] = {
      {"ordinary autolink", "www.example.com\n", "<a href=\"http://www.example.com\">", ""},
      {"www run over budget", "www.example.com\n\n" + manyWww + "\n", "www.example.com", "<a href"},
      {"e-mail line over budget", "www.example.com\n\n" + manyEmails + "\n", "a@b.c", "<a href"},
      {"many e-mail lines", emailLines, "<a href=\"mailto:c@d.e\">", ""},
      {"ordinary table", "a|b\n-|-\n1|2\n", "<table>", ""},
      {"table row over budget", "a|b\n-|-\n" + wideRow + "\n", "a|b", "<table>"},
  };
  for (const auto& c : cases) {
    std::string html = render(c.markdown);
    EXPECT_THAT(html, HasSubstr(c.present)) << c.name;
    if (!c.absent.empty()) {
      EXPECT_THAT(html, Not(HasSubstr(c.absent))) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillo::markdown
