/*
 * Types and converts scalar text. plainKind tries the null, bool, integer and float forms in that
 * order, so a text matching several forms takes the first: "1" is also a decimal float but comes
 * out as an integer. scalarValue checks the text against the kind it is asked for, then converts
 * it. Integers go through from_chars and, past 64 bits, become BigInteger decimal digits;
 * hexadecimal and octal digits are first turned into decimal by toDecimal. Floats go through
 * strtod or the .inf and .nan words.
 */
#include "yaml/scalar.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace quillo::yaml {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allOf(std::string_view s, bool (*pred)(char)) {
  // Empty input gives false, so "0x", "0o", "-" and "+" alone are not integers.
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool isNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}
bool isTrueWord(std::string_view s) { return s == "true" || s == "True" || s == "TRUE"; }
bool isFalseWord(std::string_view s) { return s == "false" || s == "False" || s == "FALSE"; }
bool isInfWord(std::string_view s) { return s == ".inf" || s == ".Inf" || s == ".INF"; }
bool isNanWord(std::string_view s) { return s == ".nan" || s == ".NaN" || s == ".NAN"; }

std::string_view withoutSign(std::string_view s) {
  return !s.empty() && (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
}

// An integer's digits and base, the sign and prefix taken off.
struct IntegerForm {
  std::string_view digits;
  int base = 10;
  bool negative = false;
};

std::optional<IntegerForm> integerForm(std::string_view s) {
  // The prefixes are lowercase only and take no sign: "0X1F" and "-0x1" match no integer or float
  // form and stay text.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s.substr(2), isOctal)) {
    return IntegerForm{s.substr(2), 8, false};
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s.substr(2), isHex)) {
    return IntegerForm{s.substr(2), 16, false};
  }
  std::string_view unsigned_ = withoutSign(s);
  // withoutSign("") is empty and allOf rejects it, so s[0] is read only when s is non-empty. "+5"
  // is positive.
  if (allOf(unsigned_, isDigit)) return IntegerForm{unsigned_, 10, s[0] == '-'};
  return std::nullopt;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isDecimalFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// Called only on characters already checked as hexadecimal; OR-ing with 0x20 folds 'A'..'F' to
// 'a'..'f'.
int digitValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The decimal digits of a magnitude written in base 8 or 16, through limbs
// of nine decimal digits each.
std::string toDecimal(std::string_view digits, int base) {
  constexpr uint64_t kLimb = 1'000'000'000;
  std::vector<uint64_t> limbs;  // least significant first
  // Horner's rule in base 10^9: each digit multiplies every limb by the base and adds itself,
  // carrying upward. For "1F", '1' gives [1], then 'F' gives 1*16+15 = [31], which prints as "31".
  // The cost grows with the square of the digit count.
  for (char c : digits) {
    uint64_t carry = static_cast<uint64_t>(digitValue(c));
    for (uint64_t& limb : limbs) {
      uint64_t v = limb * static_cast<uint64_t>(base) + carry;
      limb = v % kLimb;
      carry = v / kLimb;
    }
    if (carry != 0) limbs.push_back(carry);
  }
  if (limbs.empty()) return "0";
  std::string out = std::to_string(limbs.back());
  // Lower limbs are padded to nine digits: limbs [5, 1] (least significant first) print as
  // "1000000005".
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

std::optional<Node::Value> integerValue(const IntegerForm& form) {
  std::string_view digits = form.digits;
  // Leading zeros are stripped, so "000" gives 0, the digit cap counts only significant digits,
  // and the decimal text passed to BigInteger has no leading zero.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return int64_t{0};
  uint64_t magnitude = 0;
  auto [ptr, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, form.base);
  // from_chars reports out of range past 2^64 - 1, and such values fall through to BigInteger.
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    if (!form.negative && magnitude <= kMaxPositive) return static_cast<int64_t>(magnitude);
    // The unsigned subtraction gives the two's complement value: a magnitude of 2^63 with a minus
    // sign becomes the int64_t minimum, not a BigInteger.
    if (form.negative && magnitude <= kMaxPositive + 1) return static_cast<int64_t>(0 - magnitude);
  }
  // Beyond 64 bits: the exact digits, never a rounded float.
  std::string decimal;
  if (form.base == 10) {
    decimal = std::string(digits);
  } else {
    if (digits.size() > kMaxConvertedDigits) return std::nullopt;
    decimal = toDecimal(digits, form.base);
  }
  if (form.negative) decimal.insert(0, 1, '-');
  return *base::BigInteger::fromDecimal(decimal);
}

double floatValue(std::string_view s) {
  // Only unsigned NaN words match, so "-.nan" is not a float in plainKind and stays text.
  if (isNanWord(s)) return std::numeric_limits<double>::quiet_NaN();
  if (isInfWord(withoutSign(s))) {
    double inf = std::numeric_limits<double>::infinity();
    // isInfWord matched, so s is non-empty and s[0] exists.
    return s[0] == '-' ? -inf : inf;
  }
  // Called only after plainKind found a decimal float, so strtod reads the whole text.
  return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

Kind plainKind(std::string_view s) {
  // The order decides overlaps: "" is null rather than anything else, and "1" is an integer before
  // a float.
  if (isNullWord(s)) return Kind::kNull;
  if (isTrueWord(s) || isFalseWord(s)) return Kind::kBool;
  if (integerForm(s)) return Kind::kInt;
  if (isDecimalFloat(s) || isInfWord(withoutSign(s)) || isNanWord(s)) return Kind::kFloat;
  return Kind::kText;
}

std::optional<Node::Value> scalarValue(std::string_view text, Kind kind) {
  Kind plain = plainKind(text);
  switch (kind) {
    case Kind::kNull:
      if (plain == Kind::kNull) return Node::Value();
      break;
    case Kind::kBool:
      // A bool word is either true or false, so isTrueWord alone gives the value.
      if (plain == Kind::kBool) return isTrueWord(text);
      break;
    case Kind::kInt:
      if (auto form = integerForm(text)) return integerValue(*form);
      break;
    case Kind::kFloat:
      // A !!float on an integer text converts the integer: "!!float 0x10" gives 16.0, and an
      // integer past 64 bits goes through its decimal digits into strtod, which rounds it to a
      // double.
      if (plain == Kind::kFloat) return floatValue(text);
      if (auto form = integerForm(text)) {
        auto integer = integerValue(*form);
        if (!integer) return std::nullopt;
        if (auto* i = std::get_if<int64_t>(&*integer)) return static_cast<double>(*i);
        return std::strtod(std::get<base::BigInteger>(*integer).decimal().c_str(), nullptr);
      }
      break;
    case Kind::kText:
      // Text carries no typed value, and any text is allowed.
      return Node::Value();
    case Kind::kSequence:
    case Kind::kMapping:
      break;
  }
  // Reached when the text does not allow the kind, and for the collection kinds.
  return std::nullopt;
}

}  // namespace quillo::yaml
