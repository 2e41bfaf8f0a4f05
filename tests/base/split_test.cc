/*
 * Checks that splitOn keeps every piece between separators, so empty text gives one empty piece
 * and each leading, trailing or doubled dot gives an empty piece of its own.
 */
#include "base/split.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quillo::base {
namespace {

TEST(SplitOnTest, KeepsEveryPieceIncludingEmptyOnes) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"", {""}},        {"a", {"a"}},      {"a.b.c", {"a", "b", "c"}},
      {"a.", {"a", ""}}, {".a", {"", "a"}}, {"a..b", {"a", "", "b"}},
      {".", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitOn(c.text, '.'), c.want) << c.text;
}

}  // namespace
}  // namespace quillo::base
