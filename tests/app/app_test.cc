/*
 * Tests four things: how the quiet and verbose flags choose the log level, the key=value line
 * format of log records, that the container's output writer follows only the pretty flag, and the
 * process-wide current container. Capture supplies a file descriptor and reads back the text
 * written to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "app/container.h"
#include "app/logger.h"
#include "support/capture.h"

namespace quillo::app {
namespace {

using testing::Capture;

TEST(Logger, LevelFromQuietAndVerbose) {
  // Quiet wins over verbose: both set gives kError.
  EXPECT_EQ(logging::New(true, true)->level(), logging::Level::kError);
  EXPECT_EQ(logging::New(true, false)->level(), logging::Level::kError);
  EXPECT_EQ(logging::New(false, true)->level(), logging::Level::kDebug);
  EXPECT_EQ(logging::New(false, false)->level(), logging::Level::kInfo);
}

TEST(Logger, WritesKeyValueLinesAndDropsRecordsBelowTheLevel) {
  Capture out;
  auto logger = logging::New(false, false, out.fd());
  logger->debug("hidden");
  logger->info("converted", {{"file", "a.md"}, {"title", "two words"}, {"empty", ""}});
  logger->error("bad=value", {{"quote", "say \"hi\""}});
  std::string text = out.text();
  // The timestamp is matched only by shape, and the level and message text are captured for
  // comparison. The expected lines show that values with spaces, empty values, quotes or '=' are
  // quoted with inner quotes escaped, and that the debug record is dropped at level info.
  std::regex line(
      R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) level=(\w+) msg=(.*)\n)");
  std::vector<std::string> rest;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    rest.push_back((*it)[2].str() + " " + (*it)[3].str());
  }
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "INFO converted file=a.md title=\"two words\" empty=\"\"",
                      "ERROR \"bad=value\" quote=\"say \\\"hi\\\"\"",
                  }))
      << text;
}

TEST(Container, WriterFollowsOnlyThePrettyFlag) {
  for (bool pretty : {false, true}) {
    Capture out, err;
    auto c = New("", pretty, false, false, out.fd(), err.fd());
    ASSERT_NE(c->Logger, nullptr);
    ASSERT_NE(c->Output, nullptr);
    // The success envelope goes to the first descriptor, and nothing reaches the second one.
    ASSERT_TRUE(c->Output->Success(output::Map{}));
    EXPECT_EQ(out.text(), pretty ? "{\n  \"ok\": true,\n  \"data\": {},\n  \"error\": null\n}\n"
                                 : "{\"ok\":true,\"data\":{},\"error\":null}\n");
    EXPECT_EQ(err.text(), "");
  }
}

TEST(Container, CurrentIsEmptyUntilSet) {
  // current() is process-wide state, so it is cleared first and again at the end, keeping other
  // tests unaffected.
  setCurrent(nullptr);
  EXPECT_EQ(current(), nullptr);
  auto c = New("", false, true, false, 1, 2);
  Container* raw = c.get();
  // Ownership moves into the current slot; raw is kept only to compare identity.
  setCurrent(std::move(c));
  EXPECT_EQ(current(), raw);
  EXPECT_EQ(current()->Logger->level(), logging::Level::kError);
  setCurrent(nullptr);
}

}  // namespace
}  // namespace quillo::app
