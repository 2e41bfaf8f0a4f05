// Command-line flags: boolean and text flags with optional one-letter short
// forms, and the parser for all their usual spellings (--f, --f=v, --f v,
// -f v, -fv, -f=v, grouped short booleans, "--" ending the flags).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::cli {

enum class FlagKind { kBool, kString };

// Values a completion script offers for a text flag: fixed words, and the
// names (suffix removed) of the files ending in `fileSuffix` in `fileDirs`,
// listed when completing. A directory starting with "~/" is under the home
// directory; a relative one under the working directory of the shell.
struct ValueCompletion {
  std::vector<std::string> words;
  std::vector<std::string> fileDirs;
  std::string fileSuffix;

  bool empty() const { return words.empty() && fileDirs.empty(); }
};

struct Flag {
  std::string name;
  char shorthand = 0;  // 0: no short form
  std::string usage;
  FlagKind kind = FlagKind::kBool;
  bool boolValue = false;
  std::string stringValue;
  std::string defaultText;     // the value before parsing, in text form
  bool changed = false;        // set on the command line
  ValueCompletion completion;  // empty: complete file names

  // Booleans take no separate value word: "--pretty version" sets pretty.
  bool takesValue() const { return kind == FlagKind::kString; }
  // Sets the value from its text; a bad boolean is an error.
  std::expected<void, base::Error> set(std::string_view text);
};

// The flags one command declares. Pointers returned stay valid for the
// lifetime of the set.
class FlagSet {
 public:
  Flag& addBool(std::string name, char shorthand, bool value, std::string usage);
  Flag& addString(std::string name, char shorthand, std::string value, std::string usage);

  Flag* lookup(std::string_view name) const;
  Flag* lookupShort(char shorthand) const;
  bool empty() const { return flags_.empty(); }
  const std::vector<std::unique_ptr<Flag>>& all() const { return flags_; }

 private:
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The flags visible to one command: its own first, then inherited ones.
class FlagScope {
 public:
  void add(const FlagSet& set);
  Flag* lookup(std::string_view name) const;
  Flag* lookupShort(char shorthand) const;

  // Parses `args` left to right and returns the positional arguments. It
  // stops at the first bad flag; the flags before it keep their values.
  std::expected<std::vector<std::string>, base::Error> parse(
      const std::vector<std::string>& args) const;

 private:
  std::vector<const FlagSet*> sets_;
};

// Boolean texts accepted by flags: 1 t T TRUE true True, 0 f F FALSE false
// False. Anything else fails with `strconv.ParseBool: parsing "x": invalid
// syntax`, the wording scripts already match on.
std::expected<bool, base::Error> parseBool(std::string_view text);

// A character in single quotes as the flag errors show it ('x', '\x01').
std::string quoteChar(unsigned char c);

}  // namespace quillo::cli
