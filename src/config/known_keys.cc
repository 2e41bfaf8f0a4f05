/*
 * Holds the table of known dotted keys with their types and the checks `config set` runs on a key
 * and value before any file is touched. checkSetting tests the parts from splitKey, then the depth
 * limit, then the section names, then the known keys as prefixes and finally the value type,
 * stopping at the first refusal.
 */
#include "config/known_keys.h"

#include <string>
#include <vector>

#include "base/ascii.h"
#include "config/config.h"
#include "config/store.h"

namespace quillo::config {

namespace {

// A dotted key missing from this table gets no type check and is never refused as lying under a
// setting.
constexpr KnownKey kKnownKeys[] = {
    {"wechat.app_id", KeyType::kText},
    {"wechat.app_secret", KeyType::kText},
    {"wechat.access_token", KeyType::kText},
    {"wechat.default_author", KeyType::kText},
    {"wechat.default_theme", KeyType::kText},
    {"wechat.math", KeyType::kBoolean},
    {"wechat.diagrams", KeyType::kBoolean},
    {"wechat.pictures", KeyType::kText},
    {"wechat.allow_private_images", KeyType::kBoolean},
    {"wechat.code_window", KeyType::kBoolean},
    {"wechat.ai_label", KeyType::kBoolean},
    {"output.pretty", KeyType::kBoolean},
    {"output.quiet", KeyType::kBoolean},
};

const char* typeName(KeyType type) { return type == KeyType::kBoolean ? "boolean" : "text"; }

}  // namespace

std::span<const KnownKey> knownKeys() { return kKnownKeys; }

const KnownKey* findKnownKey(std::string_view key) {
  for (const KnownKey& known : kKnownKeys) {
    // Exact comparison: "WeChat.app_id" is not found here, so checkSetting lets it pass as an
    // unknown key.
    if (known.key == key) return &known;
  }
  return nullptr;
}

bool isKnownSection(std::string_view key) { return key == "wechat" || key == "output"; }

std::optional<bool> parseBoolText(std::string_view text) {
  if (base::equalsIgnoreAsciiCase(text, "true") || text == "1") return true;
  // The empty text reads as false, so setting wechat.math to "" is accepted.
  if (base::equalsIgnoreAsciiCase(text, "false") || text == "0" || text.empty()) return false;
  return std::nullopt;
}

base::Error invalidKey(std::string_view key, const std::string& why) {
  return base::makeError<SettingError>("invalid key " + base::quote(key) + ": " + why);
}

std::expected<void, base::Error> checkSetting(std::string_view key, std::string_view value) {
  std::vector<std::string> parts = splitKey(key);
  for (const std::string& part : parts) {
    // Loading could never reach a key with an empty part by its dotted name.
    if (part.empty()) return std::unexpected(invalidKey(key, "a part of it is empty"));
  }
  // A file nested deeper than the YAML reader allows would fail every later load.
  if (parts.size() > kMaxKeyParts) {
    // Parts are counted as split: "a.b.c" has three and is refused only when that exceeds
    // kMaxKeyParts.
    return std::unexpected(base::makeError<SettingError>(
        base::format("key is nested deeper than %zu levels", kMaxKeyParts)));
  }
  // Only the whole key is compared: "wechat" is refused here, while "wechat.x" goes on to the
  // later checks.
  if (isKnownSection(key)) {
    return std::unexpected(invalidKey(key, "it would replace the section " + std::string(key)));
  }
  std::string prefix;
  // Every proper prefix is tried; for "wechat.math.x" the prefix "wechat.math" is a boolean key,
  // so the key is refused as not a section.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) prefix += '.';
    prefix += parts[i];
    if (const KnownKey* known = findKnownKey(prefix)) {
      return std::unexpected(
          invalidKey(key, prefix + " holds a " + typeName(known->type) + ", not a section"));
    }
  }
  const KnownKey* known = findKnownKey(key);
  // Text keys take any value; a boolean key given "yes" fails because parseBoolText gives nothing
  // for it.
  if (known != nullptr && known->type == KeyType::kBoolean && !parseBoolText(value)) {
    return std::unexpected(base::makeError<SettingError>("invalid value for " + std::string(key) +
                                                         ": expected true or false"));
  }
  return {};
}

}  // namespace quillo::config
