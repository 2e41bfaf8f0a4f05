// Whole-file reading and atomic replacement of files.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

#include "base/descriptor.h"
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

// A SystemError "<what>: <reason>" for the errno `err`.
Error systemError(const std::string& what, int err);

// True when the chain holds a SystemError for a missing file (ENOENT).
bool isNotExist(const Error& err);

// Reads the whole file. Errors are SystemError: "open <path>: <reason>" or
// "read <path>: <reason>".
std::expected<std::string, Error> readFile(const std::string& path);

// Like readFile, but stops with FileTooLargeError once more than `maxBytes`
// were read, so a device or a huge file cannot exhaust memory.
std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes);

// Replaces `path` with `data` atomically: a temporary file beside the target
// is written, flushed and renamed over it, so a failure never leaves a
// truncated file. A new file gets `newFileMode`; an existing file keeps its
// permissions, and its owner and group where this process may give them. A
// symbolic link is followed and its target replaced.
//
// Some targets are written into instead (overwritten, then cut to length),
// since a rename would change what they are: one that is not a regular file
// (a device such as /dev/null, a pipe); a file with more than one hard link,
// which would otherwise lose its other names' new content; and a writable
// file in a directory where no file may be created or renamed.
std::expected<void, Error> writeFileAtomic(const std::string& path, std::string_view data,
                                           mode_t newFileMode);

// Creates `path` and its missing parents with `mode` (like mkdir -p).
std::expected<void, Error> makeDirs(const std::string& path, mode_t mode);

}  // namespace quillo::base
