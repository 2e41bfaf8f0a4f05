// An exclusive lock between runs of quillo on one file: `config set` and the
// WeChat caches take it around each read-modify-write, so that concurrent
// runs never lose each other's updates.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/error.h"

namespace quillo::config {

// An exclusive flock held until destruction. The lock file sits beside the
// real file (symbolic links followed), so every path to the same file
// shares one lock; it is never removed, as removing it would let two runs
// lock different files of the same name. A new lock file is owner-only.
// Where the directory allows no lock file, the existing file itself is
// locked.
class FileLock {
 public:
  static std::expected<FileLock, base::Error> acquire(const std::string& path);
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quillo::config
