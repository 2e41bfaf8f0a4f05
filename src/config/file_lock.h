// An exclusive lock between runs of quillo on one file: `config set` and the
// WeChat caches take it around each read-modify-write, so that concurrent
// runs never lose each other's updates.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace quillo::config {

// What a lock file's name adds to the name of the file it locks.
inline constexpr std::string_view kLockSuffix = ".lock";

// An exclusive flock held until destruction. The lock file "<file>.lock"
// is never removed, as removing it would let two runs lock different files
// of the same name. A new lock file is owner-only; one that is a symbolic
// link or not a regular file is refused, never followed. Where the
// directory allows no lock file, the existing file itself is locked.
class FileLock {
 public:
  enum class Links {
    // The lock sits beside the real file, symbolic links followed, so every
    // path to the same file shares one lock: for files a user may link.
    kResolve,
    // The lock sits beside the path as given: for files only this program
    // writes, which are replaced rather than written through a link.
    kAsGiven,
  };
  static std::expected<FileLock, base::Error> acquire(const std::string& path,
                                                      Links links = Links::kResolve);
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
