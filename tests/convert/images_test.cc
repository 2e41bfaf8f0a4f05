#include "convert/images.h"

#include <gtest/gtest.h>

#include "stage_cases.h"
#include "through_tree.h"

namespace quillo::convert {
namespace {

TEST(ProcessImagesTest, Cases) {
  auto cases = testing::readStageCases("images.txt");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    size_t mark = c.out.find("\nsources:");
    ASSERT_NE(mark, std::string::npos) << c.name;
    std::string wantHtml = c.out.substr(0, mark);
    std::vector<std::string> wantSources;
    size_t start = mark + 9;
    while (start < c.out.size()) {
      size_t end = c.out.find('\n', start + 1);
      if (end == std::string::npos) end = c.out.size();
      wantSources.push_back(c.out.substr(start + 1, end - start - 1));
      start = end;
    }
    std::vector<std::string> sources;
    auto got =
        testing::throughTree(c.in, [&](html::FragmentDoc& doc) { sources = processImages(doc); });
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, wantHtml) << c.name;
    EXPECT_EQ(sources, wantSources) << c.name;
  }
}

}  // namespace
}  // namespace quillo::convert
