// The literate case files of the tree stages (tests/cases/stages): each case
// runs through the stage, parsed and written around it, with the theme it names.
#include "stage_cases.h"

#include <gtest/gtest.h>

#include <functional>

#include "convert/code_colors.h"
#include "convert/darkmode.h"
#include "convert/footnotes.h"
#include "convert/lists.h"
#include "convert/wechat_fixes.h"
#include "support/case_file.h"
#include "theme/theme.h"
#include "through_tree.h"

namespace quillo::convert {
namespace {

using StageFn =
    std::function<std::expected<std::string, base::Error>(std::string_view, const theme::Theme&)>;

// Runs every case of tests/cases/stages/FILE through `stage`. Each case names its theme with the
// `theme` option, which defaults to plain. Its output must equal the expected text, with both
// sides compared without their final line feed.
void runCaseFile(const std::string& file, const StageFn& stage) {
  using quillo::testing::withoutLastLineFeed;
  auto cases = quillo::testing::readCaseFile("stages/" + file);
  // An empty case list would otherwise pass with nothing checked.
  ASSERT_FALSE(cases.empty()) << file;
  for (const auto& c : cases) {
    auto theme = theme::parseTheme(testing::stageTheme(c.option("theme", "plain")));
    // A theme that fails to parse ends the run of this file at that case and shows the parse
    // error.
    ASSERT_TRUE(theme.has_value()) << c.section << ": " << theme.error().text();
    auto got = stage(withoutLastLineFeed(c.input), *theme);
    ASSERT_TRUE(got.has_value()) << c.section << ": " << got.error().text();
    EXPECT_EQ(*got, withoutLastLineFeed(c.expected)) << file << ": " << c.section;
  }
}

TEST(StageCasesTest, Lists) {
  runCaseFile("lists.txt", [](std::string_view html, const theme::Theme& theme) {
    // The stage runs on a tree parsed from the case input, and throughTree writes the tree back to
    // text around it.
    return testing::throughTree(
        html, [&](html::FragmentDoc& doc) { convertListsToSections(doc, theme); });
  });
}

TEST(StageCasesTest, Footnotes) {
  runCaseFile("footnotes.txt", [](std::string_view html, const theme::Theme& theme) {
    return testing::throughTree(
        html, [&](html::FragmentDoc& doc) { return convertLinksToFootnotes(doc, theme); });
  });
}

TEST(StageCasesTest, NotesWithoutLinks) {
  runCaseFile("notes_without_links.txt", [](std::string_view html, const theme::Theme& theme) {
    // This is the same stage as Footnotes with its third argument false, checked against its own
    // case file.
    return testing::throughTree(
        html, [&](html::FragmentDoc& doc) { return convertLinksToFootnotes(doc, theme, false); });
  });
}

TEST(StageCasesTest, WeChatFixes) {
  runCaseFile("wechat_fixes.txt", [](std::string_view html, const theme::Theme& theme) {
    return testing::throughTree(html,
                                [&](html::FragmentDoc& doc) { applyWeChatFixes(doc, theme); });
  });
}

TEST(StageCasesTest, Darkmode) {
  runCaseFile("darkmode.txt", [](std::string_view html, const theme::Theme& theme) {
    return testing::throughTree(html, [&](html::FragmentDoc& doc) { injectDarkmode(doc, theme); });
  });
}

TEST(StageCasesTest, CodeColors) {
  runCaseFile("code_colors.txt", [](std::string_view html, const theme::Theme& theme) {
    // fitCodeColors runs with its third argument true.
    return testing::throughTree(html,
                                [&](html::FragmentDoc& doc) { fitCodeColors(doc, theme, true); });
  });
}

}  // namespace
}  // namespace quillo::convert
