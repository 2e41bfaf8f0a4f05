/*
 * Holds flag values, stores the flags each command declares, and parses an argument list against a
 * scope of flag sets. FlagSet owns its flags through unique_ptr, so the Flag references and
 * pointers it hands out stay at the same address as more flags are added. FlagScope only borrows
 * pointers to sets and searches them in the order they were added, so the first set holding a name
 * or letter is the one used. FlagScope::parse walks the words, finds each flag through the scope
 * and writes into it through Flag::set, which marks it changed. parseBool and quoteChar supply the
 * texts of its errors.
 */
#include "cli/flags.h"

#include "base/utf8.h"

namespace quillo::cli {

namespace {

// Wraps an error text in the failing result type of parse, so each error branch there is a single
// return.
std::expected<std::vector<std::string>, base::Error> fail(std::string text) {
  return std::unexpected(base::newError(std::move(text)));
}

// The flag as error messages name it: "-x, --name" when it has a short form, else "--name".
std::string displayName(const Flag& flag) {
  if (flag.shorthand != 0) return std::string("-") + flag.shorthand + ", --" + flag.name;
  return "--" + flag.name;
}

}  // namespace

// The match is exact and case-sensitive against the two fixed lists, so "yes" or "TrUe" fail. The
// error is returned bare; Flag::set wraps it with the value and the flag name.
std::expected<bool, base::Error> parseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue) {
    if (text == t) return true;
  }
  for (auto f : kFalse) {
    if (text == f) return false;
  }
  return std::unexpected(
      base::newError("strconv.ParseBool: parsing " + base::quote(text) + ": invalid syntax"));
}

// A letter gives "'a'" and byte 0x1b gives "'\x1b'", built from kHex[1] and kHex[11].
std::string quoteChar(unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  // Bytes with a one-letter escape are handled first; every other byte falls through to the
  // numeric rules below.
  switch (c) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\a':
      return "'\\a'";
    case '\b':
      return "'\\b'";
    case '\f':
      return "'\\f'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\v':
      return "'\\v'";
    default:
      break;
  }
  if (c < 0x20 || c == 0x7f) return std::string("'\\x") + kHex[c >> 4] + kHex[c & 15] + "'";
  if (c < 0x80) return std::string("'") + static_cast<char>(c) + "'";
  // A byte above ASCII is shown as the Latin-1 character of that number,
  // escaped where that character does not print.
  if (c < 0xA1 || c == 0xAD) return std::string("'\\u00") + kHex[c >> 4] + kHex[c & 15] + "'";
  // From 0xA1 up, except 0xAD, the byte is passed to base::appendUtf8 as the code point of the
  // same number, so 0xE9 is shown as that character in quotes.
  std::string out = "'";
  base::appendUtf8(out, c);
  return out + "'";
}

// Only a boolean flag can fail here; a text flag accepts any text, the empty string included.
// changed is set only after the value is stored, so a rejected boolean leaves both the value and
// changed as they were.
std::expected<void, base::Error> Flag::set(std::string_view text) {
  if (kind == FlagKind::kBool) {
    auto parsed = parseBool(text);
    if (!parsed) {
      return std::unexpected(base::newError("invalid argument " + base::quote(text) + " for " +
                                            base::quote(displayName(*this)) +
                                            " flag: " + parsed.error().text()));
    }
    boolValue = *parsed;
  } else {
    stringValue = std::string(text);
  }
  changed = true;
  return {};
}

// The default is stored both as the value and as defaultText; help prints "(default true)" only
// when that text is "true".
Flag& FlagSet::addBool(std::string name, char shorthand, bool value, std::string usage) {
  auto flag = std::make_unique<Flag>();
  flag->name = std::move(name);
  flag->shorthand = shorthand;
  flag->usage = std::move(usage);
  flag->kind = FlagKind::kBool;
  flag->boolValue = value;
  flag->defaultText = value ? "true" : "false";
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

// value is copied into stringValue before being moved into defaultText, so both hold the default.
Flag& FlagSet::addString(std::string name, char shorthand, std::string value, std::string usage) {
  auto flag = std::make_unique<Flag>();
  flag->name = std::move(name);
  flag->shorthand = shorthand;
  flag->usage = std::move(usage);
  flag->kind = FlagKind::kString;
  flag->stringValue = value;
  flag->defaultText = std::move(value);
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag* FlagSet::lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::lookupShort(char shorthand) const {
  // Zero means "no short form", so without this check a lookup of 0 would return the first flag
  // that lacks one.
  if (shorthand == 0) return nullptr;
  for (const auto& f : flags_) {
    if (f->shorthand == shorthand) return f.get();
  }
  return nullptr;
}

// Only the address is kept, so the set must outlive the scope. The order of calls sets which set
// is searched first.
void FlagScope::add(const FlagSet& set) { sets_.push_back(&set); }

Flag* FlagScope::lookup(std::string_view name) const {
  for (const FlagSet* s : sets_) {
    if (Flag* f = s->lookup(name)) return f;
  }
  return nullptr;
}

Flag* FlagScope::lookupShort(char shorthand) const {
  for (const FlagSet* s : sets_) {
    if (Flag* f = s->lookupShort(shorthand)) return f;
  }
  return nullptr;
}

std::expected<std::vector<std::string>, base::Error> FlagScope::parse(
    const std::vector<std::string>& args) const {
  std::vector<std::string> positional;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i++];
    // "file.md", "" and "-" all go to positional; every other word starting with '-' is read as a
    // flag.
    if (s.size() < 2 || s[0] != '-') {  // words, "" and a lone "-" are arguments
      positional.push_back(s);
      continue;
    }
    if (s == "--") {
      // Every word after "--" is positional, even one starting with '-'. The "--" itself is
      // dropped.
      positional.insert(positional.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
      break;
    }
    if (s[1] == '-') {
      std::string_view name = std::string_view(s).substr(2);
      // "--" was handled above, so s has at least three characters here and name.front() exists.
      // This branch rejects "---x" and "--=v".
      if (name.front() == '-' || name.front() == '=') return fail("bad flag syntax: " + s);
      size_t eq = name.find('=');
      // Without '=', eq is npos and substr takes the whole name.
      Flag* flag = lookup(name.substr(0, eq));
      if (flag == nullptr) return fail("unknown flag: --" + std::string(name.substr(0, eq)));
      std::string value;
      if (eq != std::string_view::npos) {
        value = name.substr(eq + 1);
      } else if (!flag->takesValue()) {
        value = "true";
      } else if (i < args.size()) {
        value = args[i++];
      } else {
        return fail("flag needs an argument: " + s);
      }
      if (auto r = flag->set(value); !r) return std::unexpected(r.error());
      continue;
    }
    // One or more short forms: each letter is a flag until one takes a value,
    // which is the rest of the word, the word after "=", or the next word.
    std::string_view shorts = std::string_view(s).substr(1);
    while (!shorts.empty()) {
      Flag* flag = lookupShort(shorts[0]);
      if (flag == nullptr) {
        return fail("unknown shorthand flag: " + quoteChar(static_cast<unsigned char>(shorts[0])) +
                    " in -" + std::string(shorts));
      }
      std::string value;
      std::string_view rest;
      // The '=' form needs at least one character after it. "-o=" fails this test, so a text flag
      // o gets the value "=" from the branch that takes the rest of the word.
      if (shorts.size() > 2 && shorts[1] == '=') {
        value = shorts.substr(2);
      } else if (!flag->takesValue()) {
        value = "true";
        rest = shorts.substr(1);
      } else if (shorts.size() > 1) {
        value = shorts.substr(1);
      } else if (i < args.size()) {
        value = args[i++];
      } else {
        return fail("flag needs an argument: " + quoteChar(static_cast<unsigned char>(shorts[0])) +
                    " in -" + std::string(shorts));
      }
      if (auto r = flag->set(value); !r) return std::unexpected(r.error());
      shorts = rest;
    }
  }
  return positional;
}

}  // namespace quillo::cli
