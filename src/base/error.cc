/*
 * Implements the error chain and the printf-style helpers. wrap puts formatted context before a
 * cause's text and keeps that cause reachable for is and find. quote renders text for messages,
 * escaping ASCII control characters and invalid UTF-8 bytes.
 */
#include "base/error.h"

#include <cstdio>
#include <vector>

#include "base/utf8.h"

namespace quillo::base {

namespace {
// text() returns a reference, so an empty Error needs a string that lasts for the whole program.
const std::string kEmpty;
}

const std::string& Error::text() const { return object_ ? object_->text() : kEmpty; }

Error Error::cause() const { return object_ ? object_->cause() : Error(); }

bool Error::is(const Error& target) const {
  // Asking about an empty target is true only for an empty Error.
  if (!target) return !object_;
  for (const ErrorObject* e = object_.get(); e != nullptr; e = e->cause().object()) {
    if (e == target.object()) return true;
  }
  return false;
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // The va_list is copied because the first vsnprintf uses it up, and the second pass needs the
  // original.
  va_copy(copy, args);
  // Most messages fit this stack buffer. Only longer ones take a second vsnprintf into a string
  // sized from the count the first call returned.
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(n);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vformat(fmt, args);
  va_end(args);
  return s;
}

Error newError(std::string text) { return makeError<ErrorObject>(std::move(text)); }

Error errorf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vformat(fmt, args);
  va_end(args);
  return newError(std::move(s));
}

Error wrap(const Error& cause, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vformat(fmt, args);
  va_end(args);
  s += ": ";
  s += cause.text();
  return makeError<ErrorObject>(std::move(s), cause);
}

Error withCause(std::string text, const Error& cause) {
  return makeError<ErrorObject>(std::move(text), cause);
}

std::string quote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A valid UTF-8 sequence is copied whole; where the length comes back 0, that byte alone is
    // escaped, so a stray 0xff becomes \xff.
    size_t len = utf8SequenceLength(text.substr(i));
    if (len == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
  return out;
}

}  // namespace quillo::base
