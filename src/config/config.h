// The configuration record of quillo and the rules about its keys: the
// built-in defaults, which keys are secrets, and how secrets are shown.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/node.h"
#include "yaml/reader.h"

namespace quillo::config {

// WeChat Official Account settings, keys under `wechat`.
struct WeChatConfig {
  std::string AppID;          // wechat.app_id
  std::string AppSecret;      // wechat.app_secret (secret)
  std::string AccessToken;    // wechat.access_token (secret)
  std::string DefaultAuthor;  // wechat.default_author
  std::string DefaultTheme;   // wechat.default_theme
  bool Math = true;           // wechat.math: formulas drawn unless set to false
  bool Diagrams = true;       // wechat.diagrams: Mermaid diagrams drawn unless set to false
  std::string Pictures;       // wechat.pictures: formulas, diagrams or all as PNG pictures
  // wechat.allow_private_images: remote images may come from loopback and
  // private network addresses (an intranet's image server)
  bool AllowPrivateImages = false;
  // wechat.code_window: a window bar above code blocks; unset: the theme decides.
  std::optional<bool> CodeWindow;
  // wechat.ai_label: every article ends with the note that AI assisted.
  bool AILabel = false;
};

// Output settings, keys under `output`. They are stored and listed only:
// the global flags alone decide pretty printing and the log level.
struct OutputConfig {
  bool Pretty = false;  // output.pretty
  bool Quiet = false;   // output.quiet
};

struct Config {
  WeChatConfig WeChat;
  OutputConfig Output;
};

// The most parts a dotted key may have. Each part is one level of mapping in
// the file, and a file nested deeper than the YAML reader allows would fail
// every later load.
inline constexpr size_t kMaxKeyParts = yaml::kMaxDepth;

inline constexpr std::string_view kDefaultAuthor = "quillo";
inline constexpr std::string_view kDefaultTheme = "default";

// The built-in defaults as a key tree: the lowest layer of every load.
Node defaultsMap();

// The configuration a run uses when loading failed: the built-in defaults
// and nothing from any file or the environment.
Config fallbackConfig();

// Decodes a merged key tree into a Config. Lenient where a person would
// expect it: a number where text is wanted gives its decimal text, the
// texts true/false (any case) and 1/0 read as booleans, as do integers
// (true when not zero), null leaves the
// field empty, unknown keys are ignored. Anything else fails with
// "unmarshal config: <key>: <reason>"; the reason never shows the value.
std::expected<Config, base::Error> decodeConfig(const Node& tree);

// The text a scalar decodes to where the record wants text: texts as they
// are, integers and floats as plain decimals, booleans as true/false, null
// as the empty text. Nothing for lists and mappings.
std::optional<std::string> scalarText(const Node& node);

// True for the keys that hold secrets: wechat.app_secret, wechat.access_token.
bool isSensitiveKey(std::string_view dottedKey);

// How a secret is shown: empty stays empty, up to 8 bytes become eight
// asterisks, longer texts keep their first and last 4 bytes around them.
std::string MaskSensitive(std::string_view text);

}  // namespace quillo::config
