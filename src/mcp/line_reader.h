// Reads newline-delimited messages from a file descriptor without ever
// holding more than one message's bound in memory: a longer line is
// reported and skipped, and reading goes on after it.
#pragma once

#include <cstddef>
#include <string>

namespace quillo::mcp {

class LineReader {
 public:
  enum class Status { kLine, kTooLong, kEnd };

  LineReader(int fd, size_t maxLineBytes) : fd_(fd), max_(maxLineBytes) {}

  // The next line without its line feed (a carriage return before it is
  // dropped too). kTooLong: a line beyond the bound was read and thrown
  // away; `line` keeps its first bytes (at most kHeadBytes), where a
  // message's id usually is. kEnd: the input closed (a last line without a
  // line feed counts) or failed.
  Status next(std::string& line);

  static constexpr size_t kHeadBytes = 4096;

 private:
  // Reads more input into buf_; false at the end.
  bool fill();

  int fd_;
  size_t max_;
  std::string buf_;
  size_t start_ = 0;  // where the unread part of buf_ begins
  bool ended_ = false;
};

}  // namespace quillo::mcp
