// Whole-buffer reading and writing on file descriptors: the one place that
// loops over partial transfers and interrupted calls, and that bounds what
// a read may hold.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::base {

// Returned when a source holds more than the reader's limit; the caller
// words the message, since only it knows why the limit exists.
class FileTooLargeError : public ErrorObject {
 public:
  FileTooLargeError(const std::string& name, size_t limit)
      : ErrorObject("read " + name + ": file too large"), limit_(limit) {}
  size_t limit() const { return limit_; }

 private:
  size_t limit_;
};

// Reads `fd` to its end. Stops with FileTooLargeError once more than
// `maxBytes` arrived, so that a device, a pipe or a huge file cannot exhaust
// memory; a failed read is a SystemError "read <name>: <reason>".
std::expected<std::string, Error> readAll(int fd, const std::string& name, size_t maxBytes);

// Writes all of `data` to `fd`. On failure gives the errno of the call that
// failed (a write that moves nothing counts as EIO). It allocates nothing,
// so it serves even once memory has run out.
std::expected<void, int> writeAll(int fd, std::string_view data) noexcept;

}  // namespace quillo::base
