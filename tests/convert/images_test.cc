/*
 * Checks the images stage against a case file. Each case's expected text holds the HTML the stage
 * leaves, then a `sources:` line with one image source per line after it. The test compares the
 * written tree and the sources processImages returns.
 */
#include "convert/images.h"

#include <gtest/gtest.h>

#include "support/case_file.h"
#include "through_tree.h"

namespace quillo::convert {
namespace {

TEST(ProcessImagesTest, Cases) {
  using quillo::testing::withoutLastLineFeed;
  auto cases = quillo::testing::readCaseFile("stages/images.txt");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string out = withoutLastLineFeed(c.expected);
    size_t mark = out.find("\nsources:");
    ASSERT_NE(mark, std::string::npos) << c.section;
    std::string wantHtml = out.substr(0, mark);
    std::vector<std::string> wantSources;
    // Adding 9 skips the `\nsources:` marker and lands on the line feed before the first source.
    // With nothing after the marker, start equals the size and no source is expected.
    size_t start = mark + 9;
    while (start < out.size()) {
      // Each source runs from just after one line feed to the next. For `\na.png\nb.png` the first
      // pass takes `a.png` and leaves start on the second line feed.
      size_t end = out.find('\n', start + 1);
      if (end == std::string::npos) end = out.size();
      wantSources.push_back(out.substr(start + 1, end - start - 1));
      start = end;
    }
    std::vector<std::string> sources;
    auto got = testing::throughTree(withoutLastLineFeed(c.input),
                                    [&](html::FragmentDoc& doc) { sources = processImages(doc); });
    ASSERT_TRUE(got.has_value()) << c.section << ": " << got.error().text();
    EXPECT_EQ(*got, wantHtml) << c.section;
    EXPECT_EQ(sources, wantSources) << c.section;
  }
}

}  // namespace
}  // namespace quillo::convert
