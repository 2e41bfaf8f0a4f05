// The keys the configuration record knows, and the rules `config set`
// checks before it writes one: a setting never replaces a section, never
// goes under a setting, and a known key gets a value of its type.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace quillo::config {

enum class KeyType { kText, kBoolean };

struct KnownKey {
  std::string_view key;  // the full dotted key, "wechat.app_id"
  KeyType type;
};

// Every key that loading decodes, in the order `config list` shows them.
std::span<const KnownKey> knownKeys();

// The known key `key` (exact, case-sensitive), or null.
const KnownKey* findKnownKey(std::string_view key);

// True for the sections of the record: "wechat" and "output".
bool isKnownSection(std::string_view key);

// The boolean a text stands for where loading wants one: true/false in
// any case, 1/0, and the empty text (false). Nothing for any other text.
std::optional<bool> parseBoolText(std::string_view text);

// A key or a value that `config set` refuses; its text says why, in the
// form "invalid key \"<key>\": <why>" or "invalid value for <key>: <why>".
// The value itself is never shown: it may be a secret.
class SettingError : public base::ErrorObject {
 public:
  using ErrorObject::ErrorObject;
};

// The checks that need no file: no empty part ("a..b", ".a", "a."), no
// deeper nesting than a file may hold, not a section of the record, not
// under a known key, and a boolean key only with a text that reads as a
// boolean. Failures are SettingError.
std::expected<void, base::Error> checkSetting(std::string_view key, std::string_view value);

// The SettingError for `key` with the reason `why`.
base::Error invalidKey(std::string_view key, const std::string& why);

}  // namespace quillo::config
