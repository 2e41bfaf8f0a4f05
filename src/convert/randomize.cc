#include "convert/randomize.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace quillo::convert {

namespace {

const RE2& marginPattern() {
  static const RE2 re(R"(margin:\s*0\s+0\s+(\d+)px\s+0)");
  return re;
}
const RE2& size17Pattern() {
  static const RE2 re(R"(font-size:\s*17px)");
  return re;
}
const RE2& size22Pattern() {
  static const RE2 re(R"(font-size:\s*22px)");
  return re;
}

// Replaces every match of `re` from left to right by what `replace` makes of
// its groups (group 1 when the pattern has one).
std::string replaceEach(std::string_view text, const RE2& re,
                        const std::function<std::string(std::string_view)>& replace) {
  std::string out;
  out.reserve(text.size());
  re2::StringPiece groups[2];
  const int count = 1 + re.NumberOfCapturingGroups();
  size_t pos = 0;
  while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, groups, count)) {
    size_t begin = static_cast<size_t>(groups[0].data() - text.data());
    out.append(text.substr(pos, begin - pos));
    out += replace(count > 1 ? std::string_view(groups[1].data(), groups[1].size())
                             : std::string_view());
    pos = begin + groups[0].size();  // matches are never empty here
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

// The decimal text of digits + delta (|delta| < 10), for numbers of any length.
std::string addToDecimal(std::string_view digits, int delta) {
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
  if (digits.size() <= 18) {
    long long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return std::to_string(n + delta);
  }
  // At least 10^18: the result stays positive; carry or borrow from the end.
  std::string out(digits);
  int carry = delta;
  for (size_t i = out.size(); i > 0 && carry != 0; --i) {
    int d = (out[i - 1] - '0') + carry;
    carry = d < 0 ? -1 : d / 10;
    out[i - 1] = static_cast<char>('0' + (d % 10 + 10) % 10);
  }
  if (carry > 0) out.insert(out.begin(), static_cast<char>('0' + carry));
  if (out[0] == '0') out.erase(0, out.find_first_not_of('0'));
  return out;
}

}  // namespace

std::mt19937_64& processRandom() {
  static std::mt19937_64 rng = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return rng;
}

void randomizeStyles(html::FragmentDoc& doc, std::mt19937_64& rng) {
  // Every `style` value in document order. The draws follow the order of the
  // written HTML: the 17px change, then every margin, then every 22px size.
  std::vector<std::string*> styles;
  html::Node* root = html::fragmentRoot(doc);
  for (html::Node* n = root; n != nullptr; n = html::nextInSubtree(n, root)) {
    for (html::Attribute& a : n->attrs) {
      if (a.ns.empty() && a.key == "style") styles.push_back(&a.val);
    }
  }
  const int change17 = -std::uniform_int_distribution<int>(0, 1)(rng);
  for (std::string* style : styles) {
    *style = replaceEach(*style, marginPattern(), [&](std::string_view digits) {
      const int delta = std::uniform_int_distribution<int>(0, 6)(rng) - 3;
      return "margin: 0 0 " + addToDecimal(digits, delta) + "px 0";
    });
  }
  for (std::string* style : styles) {
    *style = replaceEach(*style, size17Pattern(), [&](std::string_view) {
      return "font-size: " + std::to_string(17 + change17) + "px";
    });
  }
  for (std::string* style : styles) {
    *style = replaceEach(*style, size22Pattern(), [&](std::string_view) {
      return "font-size: " + std::to_string(22 + std::uniform_int_distribution<int>(-1, 1)(rng)) +
             "px";
    });
  }
}

}  // namespace quillo::convert
