// Whole-file reading and atomic replacement of files.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

#include "base/error.h"

namespace quillo::base {

// Error text of an errno value, in lower case as our messages are
// ("no such file or directory").
std::string errnoText(int err);

// The system error record that file operations return: it keeps the errno so
// callers can tell "does not exist" from other failures. Text: "<op> <path>: <reason>".
class SystemError : public ErrorObject {
 public:
  SystemError(std::string text, int err) : ErrorObject(std::move(text)), errno_(err) {}
  int code() const { return errno_; }

 private:
  int errno_;
};

// True when the chain holds a SystemError for a missing file (ENOENT).
bool isNotExist(const Error& err);

// Reads the whole file. Errors are SystemError: "open <path>: <reason>" or
// "read <path>: <reason>".
std::expected<std::string, Error> readFile(const std::string& path);

// Returned by readFileLimited when the file holds more than the limit; the
// caller words the message, since only it knows why the limit exists.
class FileTooLargeError : public ErrorObject {
 public:
  explicit FileTooLargeError(const std::string& path)
      : ErrorObject("read " + path + ": file too large") {}
};

// Like readFile, but stops with FileTooLargeError once more than `maxBytes`
// were read, so a device or a huge file cannot exhaust memory.
std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes);

// Replaces `path` with `data` atomically: a temporary file beside the target
// is written, flushed and renamed over it, so a failure never leaves a
// truncated file. A new file gets `newFileMode`; an existing file keeps its
// permissions. A symbolic link is followed and its target replaced. An
// existing target that is not a regular file (a device such as /dev/null, a
// pipe) is written into, not replaced.
std::expected<void, Error> writeFileAtomic(const std::string& path, std::string_view data,
                                           mode_t newFileMode);

// Creates `path` and its missing parents with `mode` (like mkdir -p).
std::expected<void, Error> makeDirs(const std::string& path, mode_t mode);

}  // namespace quillo::base
