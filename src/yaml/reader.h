// Reading YAML text into a typed tree (yaml/node.h). Every input budget and
// every rule that applies to the text as such is applied here, and every
// failure of yaml-cpp comes back as an error value: configuration, themes and
// front matter only decode the tree they get.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"
#include "yaml/node.h"

namespace quillo::yaml {

// Collections nested in one another, the outermost counted as 1; aliases
// count at the depth where they are used. Far below the point where yaml-cpp
// gives up with an unhelpful message, and far above anything a settings or
// theme file needs. Writers that must be read back keep to it as well.
inline constexpr size_t kMaxDepth = 256;

// yaml-cpp reads a key on one line only up to this many characters.
inline constexpr size_t kMaxPlainKeyLength = 1024;

// The default alias budget: what a handful of aliases in a small file may add
// when the tree is copied out.
inline constexpr size_t kMaxAliasNodes = 100000;

struct Limits {
  // Nodes that aliases may add, each use counting every node it repeats.
  // A caller that copies the tree into values needs the bound; one that only
  // walks the shared tree and bounds its own walk may lift it.
  size_t aliasNodes = kMaxAliasNodes;
};

inline constexpr Limits kNoAliasLimit{std::numeric_limits<size_t>::max()};

// What was wrong with a text, for callers that word some failures their own
// way. The error text is the reader's own wording, with the position first.
enum class Problem {
  kSyntax,             // yaml-cpp's message
  kNotUtf8,            // "the file is not valid UTF-8 text"
  kControlCharacter,   // "line 2: control character 0x01 is not allowed"
  kTooDeep,            // "nesting deeper than 256 levels"
  kKeyNotScalar,       // "a mapping key must be a scalar"
  kNullKey,            // "a mapping key must not be empty or null"
  kAliasKey,           // "an alias cannot be used as a mapping key"
  kDuplicateKey,       // "duplicate key \"k\""
  kSelfAlias,          // "an alias refers to a node that contains it"
  kTooManyAliasNodes,  // "aliases expand to too many nodes"
  kTagMismatch,        // "the value cannot be read as !!int"
  kIntegerTooLong,     // "a hexadecimal or octal integer longer than 4096 digits"
};

class ReadError : public base::ErrorObject {
 public:
  ReadError(Problem problem, Mark mark, const std::string& message, std::string subject = "",
            std::string value = "")
      : base::ErrorObject(mark.prefix() + message),
        problem(problem),
        mark(mark),
        subject(std::move(subject)),
        value(std::move(value)) {}

  const Problem problem;
  const Mark mark;
  // kDuplicateKey: the key; kTagMismatch: the tag in full
  // ("tag:yaml.org,2002:int").
  const std::string subject;
  // kTagMismatch: the scalar as written. Never part of the text, since a
  // configuration value may be a secret.
  const std::string value;
};

// Reads the first document of `text`; an empty text or document gives a null
// node. The text must be UTF-8 without control characters other than tab,
// line feed and carriage return. Mapping keys must be scalars other than null
// and aliases, each key text once per mapping (`1:` and `"1":` are the same
// key). An alias may not name a node that contains it. Failures are
// ReadErrors, with the line and column where known.
std::expected<Node, base::Error> read(std::string_view text, const Limits& limits = {});

}  // namespace quillo::yaml
