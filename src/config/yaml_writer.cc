#include "config/yaml_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "yaml/reader.h"
#include "yaml/scalar.h"

namespace quillo::config {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Words that YAML 1.1 readers (still common) take as booleans or null.
bool isReservedWord(std::string_view s) {
  for (std::string_view w : {"true", "false", "yes", "no", "on", "off", "null", "~"}) {
    if (base::equalsIgnoreAsciiCase(s, w)) return true;
  }
  return false;
}

// Number forms of YAML 1.1 that the core schema does not know but older
// readers do: underscores, 0b binary, 0-prefixed octal, sexagesimal, and
// .inf/.nan in any of their spellings. Written as a scanner, not a regular
// expression, because texts can be long.
class NumberScanner {
 public:
  explicit NumberScanner(std::string_view s) : s_(s) {}

  bool matches() {
    if (s_ == ".nan" || s_ == ".NaN" || s_ == ".NAN") return true;
    accept("+-");
    size_t start = i_;
    if (s_.substr(i_) == ".inf" || s_.substr(i_) == ".Inf" || s_.substr(i_) == ".INF") return true;
    if (prefixed("0b", "01_") || prefixed("0x", "0123456789abcdefABCDEF_") ||
        prefixed("0o", "01234567_")) {
      return true;
    }
    i_ = start;
    if (accept(".")) {
      // .5, .5e3
      if (!accept(kDigits)) return false;
      run(kDigitsUnderscore);
      return exponent() && done();
    }
    if (!accept(kDigits)) return false;
    run(kDigitsUnderscore);
    size_t afterInteger = i_;
    if (sexagesimal()) return true;
    i_ = afterInteger;
    if (accept(".")) run(kDigitsUnderscore);
    return exponent() && done();
  }

 private:
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kDigitsUnderscore = "0123456789_";

  bool done() const { return i_ == s_.size(); }
  bool accept(std::string_view set) {
    if (i_ < s_.size() && set.find(s_[i_]) != std::string_view::npos) {
      ++i_;
      return true;
    }
    return false;
  }
  size_t run(std::string_view set) {
    size_t n = 0;
    while (accept(set)) ++n;
    return n;
  }
  bool prefixed(std::string_view prefix, std::string_view digits) {
    if (s_.substr(i_, prefix.size()) != prefix) return false;
    i_ += prefix.size();
    return run(digits) > 0 && done();
  }
  // An optional exponent: [eE][-+]?[0-9]+.
  bool exponent() {
    if (!accept("eE")) return true;
    accept("+-");
    return run(kDigits) > 0;
  }
  // (:[0-5]?[0-9])+ (\.[0-9_]*)? to the end.
  bool sexagesimal() {
    size_t groups = 0;
    while (accept(":")) {
      size_t digits = run(kDigits);
      size_t groupEnd = i_;
      if (digits == 0 || digits > 2 || (digits == 2 && s_[groupEnd - 2] > '5')) return false;
      ++groups;
    }
    if (groups == 0) return false;
    if (accept(".")) run(kDigitsUnderscore);
    return done();
  }

  std::string_view s_;
  size_t i_ = 0;
};

bool looksLikeNumber(std::string_view s) { return NumberScanner(s).matches(); }

// Characters a plain scalar cannot carry: everything outside YAML's printable
// set, and the line breaks of YAML 1.1 (NEL, LS, PS) and the byte order mark.
bool isPlainUnsafe(char32_t cp) {
  if (cp == '\t') return true;  // allowed inside by YAML, but easily lost on editing
  if (cp < 0x20 || cp == 0x7f) return true;
  if (cp >= 0x80 && cp <= 0x9f) return true;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xfeff) return true;
  if (cp == 0xfffe || cp == 0xffff) return true;
  return false;
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t cp = base::decodeUtf8(s, pos);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case 0:
        out += "\\0";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\v':
        out += "\\v";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case 0x1b:
        out += "\\e";
        continue;
      case 0x85:
        out += "\\N";
        continue;
      case 0x2028:
        out += "\\L";
        continue;
      case 0x2029:
        out += "\\P";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
      out += base::format("\\x%02X", static_cast<unsigned>(cp));
    } else if (cp == 0xfeff || cp == 0xfffe || cp == 0xffff) {
      out += base::format("\\u%04X", static_cast<unsigned>(cp));
    } else {
      out.append(s.substr(start, pos - start));
    }
  }
  out += '"';
}

std::string formatFloat(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  // "100" would read back as an integer.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

class Writer {
 public:
  std::expected<std::string, base::Error> run(const Node& node) {
    if (isCollection(node)) {
      if (isEmptyCollection(node)) {
        out_ = emptyForm(node) + "\n";
      } else {
        block(node, 0, false, 1);
      }
    } else {
      scalar(node);
      out_ += '\n';
    }
    if (badText_) return std::unexpected(base::newError("a key or text is not valid UTF-8"));
    if (longKey_) {
      return std::unexpected(
          base::errorf("a key is longer than %zu characters as YAML", yaml::kMaxPlainKeyLength));
    }
    // The reader refuses such a file, so it is never written.
    if (tooDeep_) {
      return std::unexpected(base::errorf("nesting deeper than %zu levels", yaml::kMaxDepth));
    }
    return std::move(out_);
  }

 private:
  static bool isCollection(const Node& node) {
    return node.isMapping() || node.get<Node::Sequence>() != nullptr;
  }
  static bool isEmptyCollection(const Node& node) {
    if (auto* m = node.get<Node::Mapping>()) return m->empty();
    if (auto* s = node.get<Node::Sequence>()) return s->empty();
    return false;
  }
  static std::string emptyForm(const Node& node) { return node.isMapping() ? "{}" : "[]"; }

  void text(std::string_view s) {
    if (!base::isValidUtf8(s)) {
      badText_ = true;
      return;
    }
    if (needsQuotes(s)) {
      appendQuoted(out_, s);
    } else {
      out_.append(s);
    }
  }

  void scalar(const Node& node) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out_ += "null";
          } else if constexpr (std::is_same_v<T, bool>) {
            out_ += v ? "true" : "false";
          } else if constexpr (std::is_same_v<T, int64_t>) {
            out_ += std::to_string(v);
          } else if constexpr (std::is_same_v<T, base::BigInteger>) {
            out_ += v.decimal();
          } else if constexpr (std::is_same_v<T, double>) {
            out_ += formatFloat(v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            text(v);
          }
        },
        node.storage());
  }

  // The value after "key:" or "-" inside a collection at `depth`: scalars
  // and empty collections on the same line, other collections on the
  // following lines.
  void value(const Node& node, size_t indent, bool inSequenceItem, size_t depth) {
    if (isCollection(node) && depth + 1 > yaml::kMaxDepth) {
      tooDeep_ = true;
      return;
    }
    if (isEmptyCollection(node)) {
      out_ += ' ' + emptyForm(node) + '\n';
    } else if (isCollection(node)) {
      if (inSequenceItem) {
        // "- key: value" keeps the first entry on the dash's line.
        out_ += ' ';
        block(node, indent + 2, true, depth + 1);
      } else {
        out_ += '\n';
        block(node, indent + 4, false, depth + 1);
      }
    } else {
      out_ += ' ';
      scalar(node);
      out_ += '\n';
    }
  }

  // A non-empty mapping or sequence at `indent`, nested `depth` collections
  // deep (1 for the outermost); with `inlineFirst` the first line continues
  // the current one.
  void block(const Node& node, size_t indent, bool inlineFirst, size_t depth) {
    bool first = true;
    auto startLine = [&] {
      if (!(first && inlineFirst)) out_.append(indent, ' ');
      first = false;
    };
    if (auto* map = node.get<Node::Mapping>()) {
      std::vector<const std::pair<const std::string, Node>*> entries;
      for (const auto& entry : *map) entries.push_back(&entry);
      std::sort(entries.begin(), entries.end(),
                [](auto* a, auto* b) { return naturalLess(a->first, b->first); });
      for (auto* entry : entries) {
        startLine();
        size_t keyStart = out_.size();
        text(entry->first);
        // YAML limits a key on one line to 1024 characters; a longer one
        // would make the whole file unreadable.
        if (out_.size() - keyStart > yaml::kMaxPlainKeyLength) longKey_ = true;
        out_ += ':';
        value(entry->second, indent, false, depth);
      }
      return;
    }
    for (const Node& item : *node.get<Node::Sequence>()) {
      startLine();
      out_ += '-';
      value(item, indent, true, depth);
    }
  }

  std::string out_;
  bool badText_ = false;
  bool longKey_ = false;
  bool tooDeep_ = false;
};

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
      // Compare values without converting: drop leading zeros, then a longer
      // run is larger, then digit by digit.
      std::string_view va = ra.substr(std::min(ra.find_first_not_of('0'), ra.size()));
      std::string_view vb = rb.substr(std::min(rb.find_first_not_of('0'), rb.size()));
      if (va.size() != vb.size()) return va.size() < vb.size();
      if (va != vb) return va < vb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Equal up to leading zeros ("a01", "a1"): byte order keeps the order total.
  return a < b;
}

bool needsQuotes(std::string_view s) {
  if (s.empty() || isReservedWord(s) || looksLikeNumber(s)) return true;
  if (yaml::plainKind(s) != yaml::Kind::kText) return true;
  if (s.front() == ' ' || s.back() == ' ') return true;
  // Characters that start another kind of node when they come first.
  if (std::string_view("#,[]{}&*!|>'\"%@`").find(s.front()) != std::string_view::npos) {
    return true;
  }
  // "-", "?" and ":" are indicators only before a blank or at the end.
  if (std::string_view("-?:").find(s.front()) != std::string_view::npos &&
      (s.size() == 1 || s[1] == ' ')) {
    return true;
  }
  if (s.starts_with("---") || s.starts_with("...") || s == "<<") return true;
  if (s.back() == ':' || s.find(": ") != std::string_view::npos ||
      s.find(" #") != std::string_view::npos) {
    return true;
  }
  size_t pos = 0;
  while (pos < s.size()) {
    if (isPlainUnsafe(base::decodeUtf8(s, pos))) return true;
  }
  return false;
}

std::expected<std::string, base::Error> writeYaml(const Node& node) { return Writer().run(node); }

}  // namespace quillo::config
