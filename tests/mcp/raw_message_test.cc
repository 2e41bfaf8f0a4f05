#include "mcp/raw_message.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::mcp {
namespace {

TEST(RawMessageTest, LoneSurrogateEscapesAreMended) {
  struct Case {
    std::string text;
    std::string want;
    size_t mended;
  };
  const Case cases[] = {
      {R"("a\ud83d")", R"("a\ufffd")", 1},            // a high half at the end
      {R"("\ud83dx")", R"("\ufffdx")", 1},            // a high half before text
      {R"("\ude00\ud83d")", R"("\ufffd\ufffd")", 2},  // a low half first
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")", 0},  // a whole pair
      {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")", 1},
      {R"("\\ud83d")", R"("\\ud83d")", 0},  // an escaped backslash
      {R"("\u00e9\n\"")", R"("\u00e9\n\"")", 0},
      {R"("\ud8")", R"("\ud8")", 0},  // too short to be one
  };
  for (const Case& c : cases) {
    size_t mended = 99;
    EXPECT_EQ(mendLoneSurrogates(c.text, mended), c.want) << c.text;
    EXPECT_EQ(mended, c.mended) << c.text;
  }
}

TEST(RawMessageTest, TheIDIsReadUpToWhereTheTextBreaks) {
  struct Case {
    std::string text;
    nlohmann::json want;  // null: none can be read
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":12,"method":"pi)", 12},
      {R"({"id":"k-1","params":{)", "k-1"},
      {R"({"id":-3,)", -3},
      {R"({"params":{"id":5},"method":x,"id":6})", nullptr},  // broken before the id
      {R"({"params":{"id":5},"id":6,"method":x})", 6},        // a nested id is not it
      {R"({"id":1.5,"method":x})", nullptr},
      {R"({"id":{"a":1}})", nullptr},
      {R"([{"id":1}])", nullptr},
      {R"({"i)", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<nlohmann::json> id = readableID(c.text);
    EXPECT_EQ(id.value_or(nullptr), c.want) << c.text;
  }
}

}  // namespace
}  // namespace quillo::mcp
