#include "mcp/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillo::mcp {
namespace {

using Status = LineReader::Status;

// Everything the reader hands out for `input`, written to a pipe in pieces
// of `piece` bytes so that lines arrive split.
std::vector<std::pair<Status, std::string>> readAll(const std::string& input, size_t max,
                                                    size_t piece) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (size_t at = 0; at < input.size(); at += piece) {
      std::string part = input.substr(at, piece);
      EXPECT_EQ(write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    close(fds[1]);
  });
  LineReader reader(fds[0], max);
  std::vector<std::pair<Status, std::string>> out;
  for (;;) {
    std::string line;
    Status s = reader.next(line);
    if (s == Status::kEnd) break;
    out.emplace_back(s, line);
  }
  writer.join();
  close(fds[0]);
  return out;
}

// A line beyond the bound is skipped, but its head is handed out: a
// refusal can still name the message's id.
TEST(LineReaderTest, SplitsLinesAndSkipsThoseBeyondTheBound) {
  struct Case {
    std::string input;
    std::vector<std::pair<Status, std::string>> want;
  };
  const std::string tooLong = "{\"id\":1," + std::string(3000, 'x');
  const std::string head = tooLong.substr(0, 1000);
  const std::vector<Case> cases = {
      {"a\nb\r\n\nlast",
       {{Status::kLine, "a"}, {Status::kLine, "b"}, {Status::kLine, ""}, {Status::kLine, "last"}}},
      {"short\n" + tooLong + "\nnext\n",
       {{Status::kLine, "short"}, {Status::kTooLong, head}, {Status::kLine, "next"}}},
      {"x\n" + tooLong, {{Status::kLine, "x"}, {Status::kTooLong, head}}},
      {std::string(1000, 'y') + "\n", {{Status::kLine, std::string(1000, 'y')}}},
      {"", {}},
  };
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    for (const Case& c : cases) {
      EXPECT_EQ(readAll(c.input, 1000, piece), c.want)
          << "piece " << piece << ": " << c.input.size();
    }
  }
}

}  // namespace
}  // namespace quillo::mcp
