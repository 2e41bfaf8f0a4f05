/*
 * Builds AppError handles around immutable AppErrorRecords: New and Newf make fresh records with
 * no cause, WithDetails copies an existing record's code, message and cause into a new record, and
 * Wrap either reuses the record an error already holds or makes one whose cause is that error.
 * Records are never changed once built, so many handles may share one.
 */
#include "output/app_error.h"

#include <cstdarg>

namespace quillo::output {

// The base class is initialized before the members, so code and message are still intact when they
// are joined into the "CODE: message" text.
AppErrorRecord::AppErrorRecord(std::string code, std::string message, std::optional<Map> details,
                               base::Error cause)
    : base::ErrorObject(code + ": " + message, std::move(cause)),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

std::string AppError::Error() const { return record_ ? record_->text() : std::string(); }

AppError AppError::WithDetails(Map details) const {
  if (!record_) return {};
  return AppError(std::make_shared<const AppErrorRecord>(record_->code(), record_->message(),
                                                         std::move(details), record_->cause()));
}

AppError New(std::string_view code, std::string message) {
  return AppError(std::make_shared<const AppErrorRecord>(std::string(code), std::move(message),
                                                         std::nullopt, base::Error()));
}

AppError Newf(std::string_view code, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = base::vformat(fmt, args);
  va_end(args);
  return New(code, std::move(message));
}

AppError Wrap(const base::Error& err, std::string_view code) {
  if (!err) return {};
  if (auto existing = std::dynamic_pointer_cast<const AppErrorRecord>(err.shared())) {
    return AppError(std::move(existing));
  }
  // The whole text of err becomes the message, and err itself is kept as the cause.
  return AppError(
      std::make_shared<const AppErrorRecord>(std::string(code), err.text(), std::nullopt, err));
}

}  // namespace quillo::output
