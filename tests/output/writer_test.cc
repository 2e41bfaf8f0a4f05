/*
 * Tests the writer that prints one envelope per call to a stream or a file descriptor: ok, data
 * and error in that order, then a newline. Success writes the data with a null error. Error writes
 * null data and an error object. Every call returns a failed result when its write does not go
 * through.
 */
#include "output/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "output/codes.h"

namespace quillo::output {
namespace {

// Writes one success envelope and returns its text; EXPECT_TRUE checks that the write itself
// reported success.
std::string successText(const Value& data, bool pretty) {
  std::ostringstream out;
  EXPECT_TRUE(NewJSONWriter(out, pretty)->Success(data));
  return out.str();
}

std::string errorText(const AppError& err, bool pretty) {
  std::ostringstream out;
  EXPECT_TRUE(NewJSONWriter(out, pretty)->Error(err));
  return out.str();
}

TEST(JSONWriter, SuccessWritesSortedMapAndNullError) {
  // Map keys come out sorted, digest before title, whatever order they were given in.
  EXPECT_EQ(successText(Map{{"title", "t"}, {"digest", "d"}}, false),
            "{\"ok\":true,\"data\":{\"digest\":\"d\",\"title\":\"t\"},\"error\":null}\n");
}

TEST(JSONWriter, EmptyResultMap) {
  EXPECT_EQ(successText(Map{}, false), "{\"ok\":true,\"data\":{},\"error\":null}\n");
  EXPECT_EQ(successText(Map{}, true),
            "{\n  \"ok\": true,\n  \"data\": {},\n  \"error\": null\n}\n");
}

TEST(JSONWriter, PrettyFailureLayout) {
  EXPECT_EQ(errorText(New(kInvalidInput, "key is required"), true), R"({
  "ok": false,
  "data": null,
  "error": {
    "code": "INVALID_INPUT",
    "message": "key is required"
  }
}
)");
}

// An empty details map is left out just as an absent one is. Details that are given are sorted, a
// before b.
TEST(JSONWriter, DetailsLeftOutWhenAbsentOrEmpty) {
  const std::string want =
      "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INVALID_INPUT\",\"message\":\"m\"}}\n";
  EXPECT_EQ(errorText(New(kInvalidInput, "m"), false), want);
  EXPECT_EQ(errorText(New(kInvalidInput, "m").WithDetails({}), false), want);
  EXPECT_EQ(errorText(New(kInvalidInput, "m").WithDetails({{"b", 2}, {"a", "x"}}), false),
            "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INVALID_INPUT\",\"message\":\"m\","
            "\"details\":{\"a\":\"x\",\"b\":2}}}\n");
}

// Even with no error to report, the envelope is still a well-formed failure with a fixed code and
// message.
TEST(JSONWriter, AbsentAppErrorBecomesUnknownInternalError) {
  EXPECT_EQ(errorText(AppError(), false),
            "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INTERNAL_ERROR\",\"message\":"
            "\"unknown error\"}}\n");
}

// The envelope's strings use the encoder's escaping: HTML stays literal and U+2028 is escaped.
TEST(JSONWriter, MessageKeepsHtmlAndEscapesLineSeparator) {
  EXPECT_EQ(errorText(New(kInvalidInput, "<p>a & b\u2028</p>"), false),
            "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INVALID_INPUT\",\"message\":"
            "\"<p>a & b\\u2028</p>\"}}\n");
}

TEST(JSONWriter, FdWriterWritesOneEnvelopeAndReportsFailedWrites) {
  int fds[2];
  // A pipe lets the test read back exactly what the descriptor writer wrote. Closing the write end
  // before reading means read does not wait for more data.
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(NewJSONWriter(fds[1], false)->Success(Value(true)));
  close(fds[1]);
  char buf[256];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "{\"ok\":true,\"data\":true,\"error\":null}\n");

  // A descriptor opened and then closed is no longer valid, so the write must fail and carry the
  // system's reason in its text.
  int closed = open("/dev/null", O_WRONLY);
  ASSERT_GE(closed, 0);
  close(closed);
  auto result = NewJSONWriter(closed, false)->Success(Value(true));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("bad file descriptor"), std::string::npos)
      << result.error().text();
}

TEST(JSONWriter, StreamWriterReportsFailedStream) {
  std::ostringstream out;
  // badbit makes every write to the stream fail, so Error must report failure instead of
  // succeeding silently.
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(NewJSONWriter(out, false)->Error(New(kInvalidInput, "x")));
}

}  // namespace
}  // namespace quillo::output
