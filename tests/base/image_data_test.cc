// Bytes of pictures: base64 both ways, and the type told by the first bytes.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/base64.h"
#include "base/image_type.h"

namespace quillo::base {
namespace {

// Each pair is checked in both directions, including bytes with a zero and high bits set.
TEST(Base64Test, MatchesTheStandardVectorsBothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(base64Encode(in), want) << in;
    EXPECT_EQ(base64Decode(want), in) << want;
  }
  // Refused: padding of the wrong length, too much padding, a character outside the alphabet, and
  // padding at the start.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

// Types come from leading bytes alone: a RIFF container counts only with the WEBP tag, XML only
// when an svg element follows, and a BM prefix only with more bytes than "BM short" has; anything
// else maps to an empty type.
TEST(ImageTypeTest, TypesAreJudgedByTheirBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x89PNG\r\n\x1a\nrest", "image/png"},
      {"\xff\xd8\xff\xe0rest", "image/jpeg"},
      {"GIF89a...", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
      {"  <svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
      {"<?xml version='1.0'?><svg/>", "image/svg+xml"},
      {"<?xml version='1.0'?><html/>", ""},
      {"BM short", ""},
      {"BM" + std::string(24, '\0'), "image/bmp"},
      {"plain text", ""},
      {"", ""},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(mimeType(sniffImageType(bytes)), want) << bytes;
}

}  // namespace
}  // namespace quillo::base
