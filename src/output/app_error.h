// AppError: a failure with an envelope code, made only by the command layer.
// It is an ordinary error value too (its record sits in a base::Error chain),
// so a handler returns it through std::expected like any other error and the
// run cycle turns it into the one failure envelope.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "output/value.h"

namespace quillo::output {

// The error record inside a base::Error. Its text is "CODE: message".
class AppErrorRecord : public base::ErrorObject {
 public:
  AppErrorRecord(std::string code, std::string message, std::optional<Map> details,
                 base::Error cause);

  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  // Absent or empty details are left out of the envelope alike.
  const std::optional<Map>& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  std::optional<Map> details_;
};

// A shared, immutable handle to an AppErrorRecord. A default-constructed
// AppError is "absent" (no error).
class AppError {
 public:
  AppError() = default;
  explicit AppError(std::shared_ptr<const AppErrorRecord> record) : record_(std::move(record)) {}

  explicit operator bool() const { return record_ != nullptr; }

  // Accessors of a present AppError.
  const std::string& Code() const { return record_->code(); }
  const std::string& Message() const { return record_->message(); }
  // The details map, or nullptr when there is none.
  const Map* Details() const { return record_->details() ? &*record_->details() : nullptr; }

  // "CODE: message"; empty for an absent AppError.
  std::string Error() const;

  // A copy whose details are exactly `details` (replaced, not merged). This
  // handle is unchanged. Absent stays absent.
  AppError WithDetails(Map details) const;

  // The error value that carries this record; empty for an absent AppError.
  base::Error error() const { return base::Error(record_); }
  // Lets a handler write `return std::unexpected(output::New(...))`.
  operator base::Error() const { return error(); }

  const std::shared_ptr<const AppErrorRecord>& record() const { return record_; }

 private:
  std::shared_ptr<const AppErrorRecord> record_;
};

// A new AppError with no details.
AppError New(std::string_view code, std::string message);
// A new AppError with a printf-style message.
AppError Newf(std::string_view code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Turns any error into an AppError: no error gives an absent AppError; an
// error whose own object is an AppError record comes back unchanged (its code
// and details win; wrapped causes are not searched); any other error gets
// `code` and its complete text as the message, and stays reachable as cause.
AppError Wrap(const base::Error& err, std::string_view code);

}  // namespace quillo::output
