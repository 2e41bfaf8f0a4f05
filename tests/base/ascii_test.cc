// ASCII case folding must leave every non-ASCII byte alone: UTF-8 text and
// Latin-1 bytes would otherwise change under a locale-aware tolower.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include "base/percent.h"

namespace quillo::base {
namespace {

// Checks every byte value: only 'A'..'Z' move up by 32, and bytes of 0x80 and above come back
// unchanged even where char is signed.
TEST(AsciiTest, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(asciiLower("MixedCASE-09_@[`{"), "mixedcase-09_@[`{");
  // The raw bytes between the UTF-8 letters are not valid UTF-8 and must still pass through
  // unchanged.
  EXPECT_EQ(asciiLower("ÄÖÜ \xC4\xD6 Ωmega"), "ÄÖÜ \xC4\xD6 Ωmega");
  std::string text = "IMG.PNG";
  asciiLowerInPlace(text);
  EXPECT_EQ(text, "img.png");
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : ch;
    EXPECT_EQ(toAsciiLower(ch), want) << c;
  }
}

TEST(AsciiTest, ComparesIgnoringAsciiCase) {
  struct Case {
    std::string_view a, b;
    bool equal, aStartsWithB, aEndsWithB;
  } cases[] = {
      {"TEXT/HTML", "text/html", true, true, true},
      {"data:image/png;BASE64", "DATA:", false, true, false},
      {"data:image/png;BASE64", ";base64", false, false, true},
      {"src", "srcset", false, false, false},
      {"", "", true, true, true},
      {"É", "é", false, false, false},  // not ASCII: compared as bytes
      {"@", "`", false, false, false},  // one apart from 'A'/'a', not letters
  };
  // An empty b is a prefix and suffix of every string, as the "" row shows.
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
    EXPECT_EQ(startsWithIgnoreAsciiCase(c.a, c.b), c.aStartsWithB) << c.a << " ~ " << c.b;
    EXPECT_EQ(endsWithIgnoreAsciiCase(c.a, c.b), c.aEndsWithB) << c.a << " ~ " << c.b;
  }
}

// hexDigitValue gives -1 for anything that is not a hexadecimal digit. percentDecode accepts both
// letter cases ("%ad") and keeps a '%' that is not followed by two hex digits as it is, so "%%41%"
// becomes "%A%".
TEST(AsciiTest, HexDigitsAndPercentDecoding) {
  EXPECT_EQ(hexDigitValue('0'), 0);
  EXPECT_EQ(hexDigitValue('9'), 9);
  EXPECT_EQ(hexDigitValue('a'), 10);
  EXPECT_EQ(hexDigitValue('F'), 15);
  EXPECT_EQ(hexDigitValue('g'), -1);
  EXPECT_EQ(hexDigitValue('G'), -1);
  EXPECT_EQ(hexDigitValue('%'), -1);
  EXPECT_EQ(percentDecode("%E4%B8%ad%2f"), "中/");
  EXPECT_EQ(percentDecode("%%41%"), "%A%");
}

}  // namespace
}  // namespace quillo::base
