#include "mcp/raw_message.h"

#include <cstdint>
#include <utility>

namespace quillo::mcp {
namespace {

// The value of the four hex digits at `at`, or -1.
int32_t hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool isHigh(int32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Follows the parse only as far as the top-level object's members: the
// first "id" whose value is a string or an integer is kept, and parsing
// stops there.
class IDFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<nlohmann::json> id;

  bool key(string_t& name) override {
    atID_ = depth_ == 1 && name == "id";
    return true;
  }
  bool string(string_t& value) override { return take(nlohmann::json(std::move(value))); }
  bool number_integer(number_integer_t value) override { return take(nlohmann::json(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(INT64_MAX)) return take(nullptr);
    return take(nlohmann::json(static_cast<int64_t>(value)));
  }
  bool number_float(number_float_t, const string_t&) override { return take(nullptr); }
  bool boolean(bool) override { return take(nullptr); }
  bool null() override { return take(nullptr); }
  bool binary(binary_t&) override { return take(nullptr); }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A value at the id's place: kept when it is a usable id; either way
  // nothing later can be the id any more.
  bool take(nlohmann::json value) {
    if (!atID_) return true;
    if (value.is_string() || value.is_number_integer()) id = std::move(value);
    return false;
  }
  bool open() {
    if (atID_) return false;  // an object or array is no id
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    atID_ = false;
    return true;
  }

  int depth_ = 0;
  bool atID_ = false;
};

}  // namespace

std::string mendLoneSurrogates(std::string_view text, size_t& mended) {
  mended = 0;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    if (text[i + 1] != 'u') {
      // Any other escape, "\\" included: both characters stay as they are.
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    int32_t unit = hex4(text, i + 2);
    if (isHigh(unit) && text.substr(i + 6, 2) == "\\u" && isLow(hex4(text, i + 8))) {
      out.append(text.substr(i, 12));
      i += 12;
      continue;
    }
    if (isHigh(unit) || isLow(unit)) {
      out += "\\ufffd";
      ++mended;
    } else {
      out.append(text.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

std::optional<nlohmann::json> readableID(std::string_view text) {
  IDFinder finder;
  nlohmann::json::sax_parse(text.begin(), text.end(), &finder, nlohmann::json::input_format_t::json,
                            true);
  return finder.id;
}

}  // namespace quillo::mcp
