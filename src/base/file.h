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

// The kind of a write refused because something other than a regular file
// (a pipe, a device, a socket) stands at the target.
extern const Error ErrNotRegularFile;

// Whether the last element of a path may be a symbolic link.
enum class Links { kFollow, kRefuse };

// Reads the whole regular file. The file is opened without blocking and
// checked before anything is read, so a pipe, a device or a socket named
// as a file fails at once ("read <path>: not a regular file"; a directory
// gives "read <path>: is a directory") instead of waiting for a writer.
// Other errors are SystemError: "open <path>: <reason>" or
// "read <path>: <reason>"; with Links::kRefuse a link is refused with
// "open <path>: is a symbolic link".
std::expected<std::string, Error> readFile(const std::string& path);

// Like readFile, but stops with FileTooLargeError once more than `maxBytes`
// were read, so a huge file cannot exhaust memory.
std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes,
                                                  Links links = Links::kFollow);

// Replaces `path` with `data` atomically: a temporary file beside the target
// is written, flushed and renamed over it, so a failure never leaves a
// truncated file. A new file gets `newFileMode`; an existing file keeps its
// permissions, and its owner and group where this process may give them. A
// symbolic link is followed and its target replaced.
//
// Some targets are written into instead (overwritten, then cut to length),
// since a rename would change what they are: one that is not a regular file
// (a device such as /dev/null, a pipe, opened without blocking so that one
// no process reads fails at once); a file with more than one hard link,
// which would otherwise lose its other names' new content; and a writable
// file in a directory where no file may be created or renamed.
std::expected<void, Error> writeFileAtomic(const std::string& path, std::string_view data,
                                           mode_t newFileMode);

// Like writeFileAtomic, for the files a command produces: only a regular
// file (or none) may stand at the target, symbolic links followed, and
// nothing is ever waited on. Anything else is refused, ErrNotRegularFile
// ("open <path>: not a regular file"): a pipe would block the writer
// until some reader came, and a device is no place for an article.
std::expected<void, Error> writeRegularFile(const std::string& path, std::string_view data,
                                            mode_t newFileMode);

// Like writeFileAtomic, for a file that holds a secret: whatever mode the
// file had, the result is owner-only (0600), and the secret is never
// written into a file that others can read. Only a regular file (or none)
// may stand at the target, symbolic links followed: a secret does not go
// into a pipe or a device (ErrNotRegularFile, as writeRegularFile).
std::expected<void, Error> writePrivateFile(const std::string& path, std::string_view data);

// Replaces the directory entry `path` itself with a new file of `mode`
// holding `data`, atomically. Nothing is written through what stood there:
// a symbolic link, a pipe or a file with other names is replaced, not
// followed. For files only this program writes, such as caches.
std::expected<void, Error> replaceFile(const std::string& path, std::string_view data, mode_t mode);

// Creates `path` and its missing parents with `mode` (like mkdir -p).
std::expected<void, Error> makeDirs(const std::string& path, mode_t mode);

// Like makeDirs with 0700, and an existing `path` owned by this user is
// made owner-only too, whatever its mode was: it holds secrets. A folder
// of another user is left as it is, since only its owner may change it.
std::expected<void, Error> makePrivateDir(const std::string& path);

}  // namespace quillo::base
