// OutputWriter: how commands answer. Each call writes exactly one envelope,
// built completely in memory and handed to the stream in one write.
#pragma once

#include <expected>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/error.h"
#include "output/app_error.h"
#include "output/envelope.h"
#include "output/value.h"

namespace quillo::output {

class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // {"ok":true,"data":<data>,"error":null}
  virtual std::expected<void, base::Error> Success(const Value& data) = 0;
  // {"ok":false,"data":null,"error":<err>}; an absent err is reported as
  // INTERNAL_ERROR "unknown error".
  virtual std::expected<void, base::Error> Error(const AppError& err) = 0;
};

// The envelope's complete text: compact or pretty, ending in one line feed.
std::string encodeEnvelope(const Envelope& envelope, bool pretty);

// A JSON writer on a file descriptor (1 for standard output). A failed write
// is returned, never retried, and nothing else is written.
std::unique_ptr<OutputWriter> NewJSONWriter(int fd, bool pretty);
// The same on a C++ stream; the stream must outlive the writer.
std::unique_ptr<OutputWriter> NewJSONWriter(std::ostream& out, bool pretty);

// Writes all of `data` to `fd`, continuing after partial writes and signals.
// Errors read "write <name>: <reason>" (the name is /dev/stdout for 1,
// /dev/stderr for 2).
std::expected<void, base::Error> writeAll(int fd, std::string_view data);

}  // namespace quillo::output
