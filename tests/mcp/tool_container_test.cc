#include "mcp/tool_container.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillo::mcp {
namespace {

// Notes whether the conversion it is asked for can see its call given up.
class NotingConverter : public convert::MarkdownConverter {
 public:
  explicit NotingConverter(bool& stopped) : stopped_(stopped) {}
  std::expected<convert::ConvertResult, base::Error> Convert(
      const convert::ConvertInput& input) const override {
    stopped_ = input.Stop.stop_requested();
    return convert::ConvertResult{};
  }

 private:
  bool& stopped_;
};

TEST(ToolContainerTest, ACancelledCallStopsItsConversion) {
  bool stopped = false;
  app::Container c;
  c.Converter = std::make_unique<NotingConverter>(stopped);
  CallContext call;
  instrumentContainer(c, call);
  convert::ConvertInput input;
  input.Markdown = "$$x$$\n";
  ASSERT_TRUE(c.Converter->Convert(input));
  EXPECT_FALSE(stopped);
  call.stop.request_stop();
  ASSERT_TRUE(c.Converter->Convert(input));
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace quillo::mcp
