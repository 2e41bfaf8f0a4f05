#include "mcp/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillo::mcp {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

bool LineReader::fill() {
  if (ended_) return false;
  // Drop what was handed out already before growing the buffer.
  if (start_ > 0) {
    buf_.erase(0, start_);
    start_ = 0;
  }
  size_t old = buf_.size();
  buf_.resize(old + kChunk);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + old, kChunk);
  } while (n < 0 && errno == EINTR);
  buf_.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
  if (n <= 0) ended_ = true;
  return n > 0;
}

LineReader::Status LineReader::next(std::string& line) {
  bool skipping = false;  // inside a line that is already too long
  size_t scanned = start_;
  const size_t headBytes = std::min(max_, kHeadBytes);
  for (;;) {
    size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      if (skipping || nl - start_ > max_) {
        if (!skipping) line.assign(buf_, start_, headBytes);
        start_ = nl + 1;
        return Status::kTooLong;
      }
      size_t end = nl;
      if (end > start_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, start_, end - start_);
      start_ = nl + 1;
      return Status::kLine;
    }
    if (buf_.size() - start_ > max_) {
      // Keep nothing of it but its head: only its end is still looked for.
      if (!skipping) line.assign(buf_, start_, headBytes);
      skipping = true;
      buf_.clear();
      start_ = 0;
    }
    const size_t unreadScanned = buf_.size() - start_;
    if (!fill()) {
      if (skipping) {
        buf_.clear();
        start_ = 0;
        return Status::kTooLong;
      }
      if (start_ < buf_.size()) {
        line.assign(buf_, start_, std::string::npos);
        buf_.clear();
        start_ = 0;
        return Status::kLine;
      }
      return Status::kEnd;
    }
    // fill() may have moved the unread part to the front.
    scanned = start_ + unreadScanned;
  }
}

}  // namespace quillo::mcp
