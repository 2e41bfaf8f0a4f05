// A file descriptor that code under test writes to, and whose contents the
// test reads back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace quillo::testing {

class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  int fd() const { return fileno(file_); }

  // Everything written so far; pread leaves the writers' offset alone.
  std::string text() const {
    std::string out;
    char buf[4096];
    for (off_t off = 0;;) {
      ssize_t n = pread(fd(), buf, sizeof buf, off);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      off += n;
    }
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace quillo::testing
