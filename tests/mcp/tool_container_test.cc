/*
 * Checks what instrumentContainer adds to a Container for one call. NotingConverter records
 * whether the stop token reaching a conversion has been requested. A recording client stands in
 * for WeChat, so publication status checks can be followed through the call's progress notes.
 */
#include "mcp/tool_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wechat/draft_admin.h"
#include "support/recording_client.h"

namespace quillo::mcp {
namespace {

// Notes whether the conversion it is asked for can see its call given up.
class NotingConverter : public convert::MarkdownConverter {
 public:
  // Holds a reference, so the flag must outlive the converter. Convert is const yet still writes
  // through it.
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
  // The input carries no token of its own, so the stop the second conversion sees must come from
  // the call through the instrumented converter.
  call.stop.request_stop();
  ASSERT_TRUE(c.Converter->Convert(input));
  EXPECT_TRUE(stopped);
}

TEST(ToolContainerTest, APublishWaitNamesItsPublicationFromTheFirstCheck) {
  bool stopped = false;
  app::Container c;
  c.Converter = std::make_unique<NotingConverter>(stopped);
  c.WeChatClient = std::make_unique<wechat::RecordingClient>();
  std::vector<std::string> notes;
  CallContext call;
  call.progress = [&notes](double, std::optional<double>, const std::string& message) {
    notes.push_back(message);
  };
  instrumentContainer(c, call);
  // Two status checks of one publish_id. Only the first note says how to resume without publishing
  // again, and the second only counts the check.
  for (int check = 0; check < 2; ++check) {
    ASSERT_TRUE(c.WeChatClient->PostJSON("get publish status", wechat::kPublishStatusPath,
                                         R"({"publish_id":2247483647})"));
  }
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0],
            "checking publication status (1) of publish_id 2247483647; should this wait be cut "
            "short, publish_draft with publish_id 2247483647 resumes it without publishing again");
  EXPECT_EQ(notes[1], "checking publication status (2) of publish_id 2247483647");
}

}  // namespace
}  // namespace quillo::mcp
