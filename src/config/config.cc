/*
 * Turns a parsed document tree into a Config, supplies the built-in defaults, and masks secret
 * values for display. decodeConfig checks that the root and its "wechat" and "output" sections are
 * mappings, then fills each field through decodeText or decodeBool. An absent key leaves its field
 * at Config's initial value, while a null key gives empty text or false. The first ill-typed key
 * stops decoding with an error that names its dotted key. scalarText gives the text form of any
 * scalar, so a number under a text key is accepted as its digits.
 */
#include "config/config.h"

#include <charconv>
#include <cmath>

#include "config/known_keys.h"

namespace quillo::config {

namespace {

constexpr std::string_view kMask = "********";

// Errors read "unmarshal config: <dotted key>: <reason>". %.*s is used because key is a
// string_view that need not be null-terminated.
base::Error decodeError(std::string_view key, const std::string& reason) {
  return base::errorf("unmarshal config: %.*s: %s", static_cast<int>(key.size()), key.data(),
                      reason.c_str());
}

// Floats as plain decimals ("1.5", "100000000000000000000"), never exponents.
std::string decimalText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Inf" : "+Inf";
  // Fixed form of any double, including the smallest subnormal with over 320 digits after the
  // point, is a few hundred characters at most, so 512 holds it.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, end);
}

// nullptr means the key is absent and out is left unchanged. A present null still reaches
// scalarText, which yields empty text.
std::expected<void, base::Error> decodeText(const Node* node, std::string_view key,
                                            std::string& out) {
  if (node == nullptr) return {};
  auto text = scalarText(*node);
  if (!text) {
    return std::unexpected(
        decodeError(key, base::format("expected text, got a %s", kindName(*node))));
  }
  out = std::move(*text);
  return {};
}

// Accepts more than real booleans: null is false, an integer is true when non-zero (2 gives true),
// and text goes through parseBoolText. Any other kind is an error.
std::expected<void, base::Error> decodeBool(const Node* node, std::string_view key, bool& out) {
  if (node == nullptr) return {};
  if (node->isNull()) {
    out = false;
  } else if (auto* b = node->get<bool>()) {
    out = *b;
  } else if (auto* i = node->get<int64_t>()) {
    out = *i != 0;
  } else if (node->get<base::BigInteger>()) {
    out = true;  // never zero: zero fits in 64 bits
  } else if (auto* s = node->get<std::string>()) {
    std::optional<bool> b = parseBoolText(*s);
    if (!b) {
      return std::unexpected(decodeError(key,
                                         "expected a boolean, got text that is not "
                                         "true or false"));
    }
    out = *b;
  } else {
    return std::unexpected(
        decodeError(key, base::format("expected a boolean, got a %s", kindName(*node))));
  }
  return {};
}

// The mapping of one section, or nothing when the section is absent or null.
std::expected<const Node::Mapping*, base::Error> section(const Node::Mapping& root,
                                                         std::string_view key) {
  // An explicit null section is treated like an absent one. member() then gets nullptr, and every
  // key in that section counts as absent.
  auto it = root.find(std::string(key));
  if (it == root.end() || it->second.isNull()) return nullptr;
  if (auto* map = it->second.get<Node::Mapping>()) return map;
  return std::unexpected(
      decodeError(key, base::format("expected a mapping, got a %s", kindName(it->second))));
}

// A null map is allowed, so an absent section can be passed straight through.
const Node* member(const Node::Mapping* map, const char* key) {
  if (map == nullptr) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

}  // namespace

// The defaults as a document tree: the same author and theme as fallbackConfig, and false for both
// output settings.
Node defaultsMap() {
  return Node(Node::Mapping{
      {"wechat", Node(Node::Mapping{{"default_author", Node(std::string(kDefaultAuthor))},
                                    {"default_theme", Node(std::string(kDefaultTheme))}})},
      {"output", Node(Node::Mapping{{"pretty", Node(false)}, {"quiet", Node(false)}})},
  });
}

// Only the author and theme are filled; every other field keeps Config's initial value.
Config fallbackConfig() {
  Config c;
  c.WeChat.DefaultAuthor = kDefaultAuthor;
  c.WeChat.DefaultTheme = kDefaultTheme;
  return c;
}

std::expected<Config, base::Error> decodeConfig(const Node& tree) {
  Config c;
  // A null document decodes to a Config as constructed, without the author and theme from
  // fallbackConfig.
  if (tree.isNull()) return c;
  const auto* root = tree.get<Node::Mapping>();
  if (root == nullptr) {
    return std::unexpected(
        base::errorf("unmarshal config: expected a mapping, got a %s", kindName(tree)));
  }
  auto wechat = section(*root, "wechat");
  if (!wechat) return std::unexpected(wechat.error());
  auto output = section(*root, "output");
  if (!output) return std::unexpected(output.error());

  // name is looked up inside the wechat section; key is the dotted name that errors report.
  struct TextField {
    const char* name;
    const char* key;
    std::string* field;
  };
  for (const TextField& f : {
           TextField{"app_id", "wechat.app_id", &c.WeChat.AppID},
           TextField{"app_secret", "wechat.app_secret", &c.WeChat.AppSecret},
           TextField{"access_token", "wechat.access_token", &c.WeChat.AccessToken},
           TextField{"default_author", "wechat.default_author", &c.WeChat.DefaultAuthor},
           TextField{"default_theme", "wechat.default_theme", &c.WeChat.DefaultTheme},
           TextField{"pictures", "wechat.pictures", &c.WeChat.Pictures},
       }) {
    if (auto r = decodeText(member(*wechat, f.name), f.key, *f.field); !r) {
      return std::unexpected(r.error());
    }
  }
  if (auto r = decodeBool(member(*wechat, "math"), "wechat.math", c.WeChat.Math); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = decodeBool(member(*wechat, "diagrams"), "wechat.diagrams", c.WeChat.Diagrams); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = decodeBool(member(*wechat, "allow_private_images"), "wechat.allow_private_images",
                          c.WeChat.AllowPrivateImages);
      !r) {
    return std::unexpected(r.error());
  }
  if (auto r = decodeBool(member(*wechat, "ai_label"), "wechat.ai_label", c.WeChat.AILabel); !r) {
    return std::unexpected(r.error());
  }
  // code_window is decoded only when present and not null, through a local bool. So an absent or
  // null key leaves CodeWindow as it was, rather than setting it from null to false.
  if (const Node* window = member(*wechat, "code_window"); window != nullptr && !window->isNull()) {
    bool on = false;
    if (auto r = decodeBool(window, "wechat.code_window", on); !r)
      return std::unexpected(r.error());
    c.WeChat.CodeWindow = on;
  }
  if (auto r = decodeBool(member(*output, "pretty"), "output.pretty", c.Output.Pretty); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = decodeBool(member(*output, "quiet"), "output.quiet", c.Output.Quiet); !r) {
    return std::unexpected(r.error());
  }
  return c;
}

// 42 gives "42", 1.5 gives "1.5" and true gives "true". Null gives empty text, and any other kind
// gives nullopt.
std::optional<std::string> scalarText(const Node& node) {
  if (node.isNull()) return std::string();
  if (auto* s = node.get<std::string>()) return *s;
  if (auto* i = node.get<int64_t>()) return std::to_string(*i);
  if (auto* i = node.get<base::BigInteger>()) return i->decimal();
  if (auto* d = node.get<double>()) return decimalText(*d);
  if (auto* b = node.get<bool>()) return std::string(*b ? "true" : "false");
  return std::nullopt;
}

// Exact, case-sensitive match on the full dotted key.
bool isSensitiveKey(std::string_view dottedKey) {
  return dottedKey == "wechat.app_secret" || dottedKey == "wechat.access_token";
}

// Texts of up to 8 characters are hidden entirely. Longer ones keep 4 characters at each end, so
// "abcdefghijkl" gives "abcd********ijkl".
std::string MaskSensitive(std::string_view text) {
  if (text.empty()) return "";
  if (text.size() <= 8) return std::string(kMask);
  std::string out(text.substr(0, 4));
  out += kMask;
  out += text.substr(text.size() - 4);
  return out;
}

}  // namespace quillo::config
