// Inputs found by fuzzing the fragment round trip, replayed with the
// harness's own check: serialising a parsed fragment and parsing that text
// again must give the same serialisation. Their mended texts, where a quirk
// of the parser caused them, are in tests/cases/html/parser_quirks.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/fragment_round_trip.h"
#include "base/file.h"
#include "html/fragment.h"

namespace quillo::html {
namespace {

const std::string kRegressions = std::string(QUILLO_SOURCE_DIR) + "/fuzz/regressions/fragment";

std::string roundTrip(std::string_view html) {
  auto doc = newFragmentDoc(html);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return "";
  auto out = renderFragment(*doc);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

TEST(FuzzRegressionsTest, EveryFindingRoundTrips) {
  size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kRegressions)) {
    auto input = base::readFile(entry.path().string());
    ASSERT_TRUE(input.has_value()) << entry.path();
    auto fault = fuzz::fragmentRoundTripFault(*input);
    EXPECT_FALSE(fault.has_value()) << entry.path().filename() << "\n" << fault.value_or("");
    ++replayed;
  }
  EXPECT_GT(replayed, 10u);
}

// Noscripts whose cuts settle only after more than eight rounds of parsing,
// each cut turning later markup into text or back: a short input gets the
// rounds it needs.
TEST(FuzzRegressionsTest, ChainedNoscriptsSettle) {
  auto input = base::readFile(kRegressions + "/noscripts-settling-slowly");
  ASSERT_TRUE(input.has_value());
  std::string first = roundTrip(*input);
  EXPECT_NE(first.find("<noscript>mm<o "), std::string::npos) << first;
  EXPECT_EQ(roundTrip(first), first);
}

}  // namespace
}  // namespace quillo::html
