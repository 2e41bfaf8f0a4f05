#include "output/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillo::output {
namespace {

struct StringCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(AppendJSONString, EscapesExactlyWhatCallersExpect) {
  const StringCase cases[] = {
      {"plain ascii", "abc", R"("abc")"},
      {"chinese unchanged", "微信公众号", "\"微信公众号\""},
      {"html characters unescaped", "<p>a & b</p>", R"("<p>a & b</p>")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other controls lower-case hex", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"delete is not a control escape", "\x7f", "\"\x7f\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"other U+20xx unchanged", "\u2027\u202a", "\"\u2027\u202a\""},
      {"invalid byte",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"truncated sequence: one replacement per byte", "\xe4\xb8", R"("\ufffd\ufffd")"},
      {"surrogate encoding", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"overlong encoding", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"real replacement character kept", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"four-byte emoji", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJSONString(out, c.in);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// Plain decimal is used from 1e-6 up to just below 1e21, and exponent form outside that range. So
// 1e20 prints all 21 digits while 1e21 prints 1e+21, and 0.000001 stays decimal while 1e-7 does
// not. NaN and infinity have no JSON form and become null.
TEST(FormatJSONNumber, ShortestRoundTripForm) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(formatJSONNumber(in), want) << in;
}

Value sample() {
  Record r;
  // This magnitude is one past 2^53, beyond what a double stores exactly, so printing it intact
  // shows int64 values never pass through double.
  r.emplace_back("z", Value(int64_t{-9007199254740993}));
  // Keys sort by byte. "B" (0x42) comes before "a" and "b", and the two-byte key comes last
  // because its lead byte exceeds every ASCII byte.
  r.emplace_back("a", Map{{"b", true}, {"a", nullptr}, {"\xc3\xa9", 1}, {"B", "x"}});
  // An empty Record and an empty Map both encode as {}.
  r.emplace_back("list", Array{1, Array{}, Map{}, Record{}});
  r.emplace_back("empty", Array{});
  return r;
}

TEST(EncodeJSON, CompactKeepsRecordOrderAndSortsMapKeysByByte) {
  EXPECT_EQ(encodeJSON(sample(), false),
            R"({"z":-9007199254740993,"a":{"B":"x","a":null,"b":true,"é":1},)"
            R"("list":[1,[],{},{}],"empty":[]})");
}

TEST(EncodeJSON, PrettyIndentsByTwoAndKeepsEmptyContainersOnOneLine) {
  EXPECT_EQ(encodeJSON(sample(), true), R"({
  "z": -9007199254740993,
  "a": {
    "B": "x",
    "a": null,
    "b": true,
    "é": 1
  },
  "list": [
    1,
    [],
    {},
    {}
  ],
  "empty": []
})");
}

TEST(EncodeJSON, Scalars) {
  EXPECT_EQ(encodeJSON(Value(), true), "null");
  EXPECT_EQ(encodeJSON(Value(false), false), "false");
  EXPECT_EQ(encodeJSON(Value(0.5), false), "0.5");
  EXPECT_EQ(encodeJSON(Map{}, true), "{}");
  // Beyond 64 bits an integer is a JSON number with every digit.
  EXPECT_EQ(encodeJSON(Value(*base::BigInteger::fromDecimal("-12345678901234567890")), false),
            "-12345678901234567890");
}

}  // namespace
}  // namespace quillo::output
