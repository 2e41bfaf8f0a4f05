// The conversion switches an article can set. Each row is at once a flag of
// every command that converts an article, a front matter key, an MCP
// argument and, for some, a configuration key: adding a switch is adding a
// row.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config.h"
#include "convert/converter.h"

namespace quillo::article {

enum class SwitchKind {
  kOnByDefault,   // a stage that runs unless turned off: --no-<key>
  kOffByDefault,  // an extra asked for: --<key>
  kText,          // a named choice: --<key> NAME
  // On or off where the theme has its own default: --<key> or
  // --<key>=false; left unset, the theme decides.
  kEitherWay,
};

using SwitchValue = std::variant<bool, std::string>;

struct Switch {
  std::string_view Key;  // front matter key, with '_' between words: "line_numbers"
  SwitchKind Kind;
  std::string_view Help;         // the flag's help text
  std::string_view Description;  // the MCP argument's description
  // The configured value when a configuration key sets this switch; nullptr
  // when none does.
  std::optional<SwitchValue> (*Configured)(const config::Config&) = nullptr;
  // Stores a value in the options; a text that names nothing is an error
  // message for the caller to report.
  std::expected<void, std::string> (*Apply)(const SwitchValue&, convert::ConvertOptions&) = nullptr;
  // A text switch's fixed names, where it has them, for schemas to list.
  std::vector<std::string_view> Values = {};
  // The front matter key where it is not Key: a word that reads well in an
  // article's metadata ("ai_generated") beside a flag that reads well as a
  // command ("--ai-label").
  std::string_view FrontMatterKey = {};
};

// Every switch, in the order commands list their flags.
const std::vector<Switch>& switches();

// The key the front matter sets this switch with.
std::string_view frontMatterKey(const Switch& s);
// "no-footnotes", "line-numbers", "code-theme".
std::string flagName(const Switch& s);
// The MCP argument: the flag name with '_' for '-' ("no_footnotes").
std::string argumentName(const Switch& s);

}  // namespace quillo::article
