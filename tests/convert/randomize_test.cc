/*
 * Tests randomizeStyles, which rewrites numbers in `style` values using draws from the caller's
 * generator. A "margin: 0 0 Npx 0" bottom margin moves by -3 to +3, every 17px font size takes one
 * shared change of 0 or -1, and each 22px size draws -1 to +1 on its own. Some tests gather the
 * outputs of many seeds and compare them with every value a draw can give. Others replay a
 * generator with the same seed to predict the exact text.
 */
#include "convert/randomize.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>
#include <string>

#include "through_tree.h"

namespace quillo::convert {
namespace {

// The varied value of one `style` attribute.
std::string varied(std::string_view style, std::mt19937_64& rng) {
  // Builds the styled paragraph in the tree rather than from text, then reads the same node's
  // attribute back after the pass.
  html::FragmentDoc doc;
  html::Node* p = html::newStyledElement(doc, "p", style);
  html::appendChild(html::fragmentRoot(doc), p);
  randomizeStyles(doc, rng);
  return std::string(html::getAttr(p, "style"));
}

// Every value a draw can give appears over enough seeds, and nothing else.
TEST(RandomizeCSSTest, MarginsMoveIndependentlyWithinThreePixels) {
  std::set<std::string> first, second;
  // With seven equally likely offsets, one goes unseen in 300 seeds with a chance of about
  // (6/7)^300, so the sets below come out complete.
  for (uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    auto out = testing::throughTree(
        "<p style=\"margin: 0 0 24px 0\">a</p><p style=\"margin:0  0  1px\t0\">b</p>",
        [&](html::FragmentDoc& doc) { randomizeStyles(doc, rng); });
    ASSERT_TRUE(out.has_value());
    std::string a, b;
    // Both margins must come out in the single-spaced form, the second despite its doubled spaces
    // and its tab.
    ASSERT_TRUE(RE2::FullMatch(
        *out, R"(<p style="margin: 0 0 (\d+)px 0">a</p><p style="margin: 0 0 (-?\d+)px 0">b</p>)",
        &a, &b))
        << *out;
    first.insert(a);
    second.insert(b);
  }
  EXPECT_EQ(first, (std::set<std::string>{"21", "22", "23", "24", "25", "26", "27"}));
  // 1 plus -3 to +3 gives -2 to 4: a margin may go negative.
  EXPECT_EQ(second, (std::set<std::string>{"-2", "-1", "0", "1", "2", "3", "4"}));
}

TEST(RandomizeCSSTest, SeventeenPixelSizesShareOneValue) {
  std::set<std::string> seen;
  for (uint64_t seed = 0; seed < 100; ++seed) {
    std::mt19937_64 rng(seed);
    std::string out = varied("font-size:17px; x; font-size:  17px", rng);
    std::string a, b;
    ASSERT_TRUE(RE2::FullMatch(out, R"(font-size: (\d+)px; x; font-size: (\d+)px)", &a, &b)) << out;
    // One change serves every 17px size, so both sizes agree: 16 or 17.
    EXPECT_EQ(a, b);
    seen.insert(a);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"16", "17"}));
}

TEST(RandomizeCSSTest, TwentyTwoPixelSizesDrawEachTime) {
  std::set<std::string> values;
  bool differed = false;
  for (uint64_t seed = 0; seed < 100; ++seed) {
    std::mt19937_64 rng(seed);
    std::string out = varied("font-size: 22px|font-size: 22px|font-size:22px", rng);
    std::string a, b, c;
    ASSERT_TRUE(RE2::FullMatch(out, R"(font-size: (\d+)px\|font-size: (\d+)px\|font-size: (\d+)px)",
                               &a, &b, &c))
        << out;
    values.insert({a, b, c});
    // Each 22px size draws on its own, so some seed must give two sizes that differ.
    differed = differed || a != b || b != c;
  }
  EXPECT_EQ(values, (std::set<std::string>{"21", "22", "23"}));
  EXPECT_TRUE(differed);
}

// The draws come in a fixed order: the 17px change, then the margins, then
// the 22px sizes. A generator copy replaying that order predicts the output.
TEST(RandomizeCSSTest, DrawOrder) {
  for (uint64_t seed = 0; seed < 20; ++seed) {
    // Using the same distribution types and ranges, in the order the stage takes them, makes each
    // replayed draw equal the stage's draw.
    std::mt19937_64 rng(seed), replay(seed);
    int change = -std::uniform_int_distribution<int>(0, 1)(replay);
    // A draw of 0 to 6, minus 3: a draw of 5 gives +2, which turns 10px into 12px.
    int m1 = std::uniform_int_distribution<int>(0, 6)(replay) - 3;
    int m2 = std::uniform_int_distribution<int>(0, 6)(replay) - 3;
    int s1 = std::uniform_int_distribution<int>(-1, 1)(replay);
    // The 22px size comes first in the text, yet its draw comes last.
    std::string want = "font-size: " + std::to_string(22 + s1) + "px margin: 0 0 " +
                       std::to_string(10 + m1) + "px 0 font-size: " + std::to_string(17 + change) +
                       "px margin: 0 0 " + std::to_string(20 + m2) + "px 0";
    EXPECT_EQ(varied("font-size: 22px margin: 0 0 10px 0 font-size: 17px margin: 0 0 20px 0", rng),
              want);
  }
}

// Only `style` values vary: text and other attributes that read like a
// declaration stay as written. The draws go over the style values in
// document order.
TEST(RandomizeCSSTest, OnlyStyleValuesVary) {
  for (uint64_t seed = 0; seed < 20; ++seed) {
    std::mt19937_64 rng(seed), replay(seed);
    // Only three draws are replayed: had the title, the paragraph text or the <style> element
    // taken one, m1 and m2 would not match the style margins.
    const int change = -std::uniform_int_distribution<int>(0, 1)(replay);
    const int m1 = std::uniform_int_distribution<int>(0, 6)(replay) - 3;
    const int m2 = std::uniform_int_distribution<int>(0, 6)(replay) - 3;
    auto got = testing::throughTree(
        "<p title=\"margin: 0 0 8px 0\" style=\"margin: 0 0 10px 0\">font-size: 17px, "
        "margin: 0 0 9px 0</p><style>p{font-size: 17px}</style>"
        "<h2 style=\"font-size: 17px; margin: 0 0 20px 0\">x</h2>",
        [&](html::FragmentDoc& doc) { randomizeStyles(doc, rng); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "<p title=\"margin: 0 0 8px 0\" style=\"margin: 0 0 " +
                        std::to_string(10 + m1) +
                        "px 0\">font-size: 17px, margin: 0 0 9px 0</p><style>p{font-size: "
                        "17px}</style><h2 style=\"font-size: " +
                        std::to_string(17 + change) + "px; margin: 0 0 " + std::to_string(20 + m2) +
                        "px 0\">x</h2>");
  }
}

TEST(RandomizeCSSTest, LeavesOtherValuesAlone) {
  const std::string untouched =
      "margin: 32px 0 16px 0; margin: 0 auto; margin: 0 0 5em 0; font-size: 17.5px; "
      "font-size: 170px; font-size: 117px; font-size: 22.5px; font-size: 2px";
  std::mt19937_64 rng(1);
  EXPECT_EQ(varied(untouched, rng), untouched);
}

// The value does not fit in 64 bits, yet all seven results are exact, with the leading zeros
// dropped and +1 to +3 carrying into 100000000000000000000.
TEST(RandomizeCSSTest, HugeMarginsAreNudgedExactly) {
  std::set<std::string> seen;
  for (uint64_t seed = 0; seed < 200; ++seed) {
    std::mt19937_64 rng(seed);
    seen.insert(varied("margin: 0 0 0099999999999999999999px 0", rng));
  }
  EXPECT_EQ(seen,
            (std::set<std::string>{
                "margin: 0 0 99999999999999999996px 0", "margin: 0 0 99999999999999999997px 0",
                "margin: 0 0 99999999999999999998px 0", "margin: 0 0 99999999999999999999px 0",
                "margin: 0 0 100000000000000000000px 0", "margin: 0 0 100000000000000000001px 0",
                "margin: 0 0 100000000000000000002px 0"}));
}

TEST(RandomizeCSSTest, ProcessGeneratorVariesBetweenCalls) {
  // Seven outcomes per margin: twenty margins agreeing across two calls by
  // chance has probability 7^-20.
  std::string html;
  for (int i = 0; i < 20; ++i) html += "margin: 0 0 10px 0;";
  // varied takes a non-const reference, so processRandom() yields a lasting generator, and the
  // second call continues where the first stopped.
  EXPECT_NE(varied(html, processRandom()), varied(html, processRandom()));
}

}  // namespace
}  // namespace quillo::convert
