// Error values with cause chains. An error is a shared immutable object holding
// its full text and an optional cause; callers add context on the way up and
// test an error's kind through every layer of wrapping.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <utility>

namespace quillo::base {

class ErrorObject;

class Error {
 public:
  // An empty Error means "no error"; it is what an absent cause looks like.
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorObject> object) : object_(std::move(object)) {}

  explicit operator bool() const { return object_ != nullptr; }

  // The complete text, every context prefix included. Empty for no error.
  const std::string& text() const;
  // The wrapped error, or an empty Error.
  Error cause() const;

  // True when this error or any error in its cause chain is `target` itself
  // (identity, not equal text). Used for shared sentinel errors.
  bool is(const Error& target) const;

  // The first error object of type T in the chain, this one included.
  template <class T>
  const T* find() const;

  const ErrorObject* object() const { return object_.get(); }
  const std::shared_ptr<const ErrorObject>& shared() const { return object_; }

 private:
  std::shared_ptr<const ErrorObject> object_;
};

// The base of every error record. Typed records (an API error, a theme that
// does not exist) derive from it and keep their own fields.
class ErrorObject {
 public:
  explicit ErrorObject(std::string text, Error cause = {})
      : text_(std::move(text)), cause_(std::move(cause)) {}
  virtual ~ErrorObject() = default;

  const std::string& text() const { return text_; }
  const Error& cause() const { return cause_; }

 private:
  std::string text_;
  Error cause_;
};

template <class T>
const T* Error::find() const {
  for (const ErrorObject* e = object_.get(); e != nullptr; e = e->cause().object()) {
    if (auto* typed = dynamic_cast<const T*>(e)) return typed;
  }
  return nullptr;
}

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

// A new error with the given text and no cause.
Error newError(std::string text);
// A new error with formatted text and no cause.
Error errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "context: cause text", keeping `cause` reachable. The context is formatted.
Error wrap(const Error& cause, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// An error whose whole text is given by the caller (for a cause text placed
// anywhere in the message), keeping `cause` reachable.
Error withCause(std::string text, const Error& cause);

// Builds a typed error record: makeError<APIError>(args...).
template <class T, class... Args>
Error makeError(Args&&... args) {
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

// A text in double quotes with the escapes a Go-style %q uses: \" \\ \n \t
// \r, other control characters as \x.., invalid UTF-8 bytes as \x.., and
// printable Unicode unchanged.
std::string quote(std::string_view text);

}  // namespace quillo::base
