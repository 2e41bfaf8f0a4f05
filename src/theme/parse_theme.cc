// parseTheme: one theme file from YAML into a Theme. Plain scalars are typed
// as a YAML 1.2 core-schema reader types them, so `css_randomize: yes` is a
// word, not a boolean, and a quoted "true" is text.
#include <yaml-cpp/yaml.h>

#include <set>
#include <string>

#include "base/utf8.h"
#include "theme/theme.h"

namespace quillo::theme {

namespace {

// A decoding failure, carried out of the recursive reading as an exception
// and turned into an error value in parseTheme.
struct DecodeError {
  std::string text;
};

[[noreturn]] void fail(const YAML::Node& node, const std::string& what) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) throw DecodeError{what};
  throw DecodeError{
      base::format("line %d, column %d: %s", mark.line + 1, mark.column + 1, what.c_str())};
}

bool isDigits(std::string_view s, std::string_view allowed) {
  if (s.empty()) return false;
  for (char c : s) {
    if (allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool isCoreInt(std::string_view s) {
  if (s.starts_with("0o")) return isDigits(s.substr(2), "01234567");
  if (s.starts_with("0x")) return isDigits(s.substr(2), "0123456789abcdefABCDEF");
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  return isDigits(s, "0123456789");
}

bool isCoreFloat(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  // [0-9]* ( \. [0-9]* )? ( [eE] [-+]? [0-9]+ )? with at least one digit before the exponent
  size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    return isDigits(s.substr(i), "0123456789");
  }
  return i == s.size();
}

using Kind = PaletteValue::Kind;

Kind resolvePlain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Kind::kNull;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    return Kind::kBool;
  }
  if (isCoreInt(s)) return Kind::kInt;
  if (isCoreFloat(s)) return Kind::kFloat;
  return Kind::kText;
}

// The kind of a scalar node: quoted and block scalars are text, plain ones
// resolved, explicit core tags honoured.
Kind scalarKind(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  if (tag == "?") return resolvePlain(text);
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return Kind::kText;
  struct {
    const char* tag;
    Kind kind;
  } const explicitTags[] = {{"tag:yaml.org,2002:null", Kind::kNull},
                            {"tag:yaml.org,2002:bool", Kind::kBool},
                            {"tag:yaml.org,2002:int", Kind::kInt},
                            {"tag:yaml.org,2002:float", Kind::kFloat}};
  for (const auto& t : explicitTags) {
    if (tag != t.tag) continue;
    if (resolvePlain(text) != t.kind) {
      fail(node, base::format("cannot read %s as %s", base::quote(text).c_str(), tag.c_str()));
    }
    return t.kind;
  }
  return Kind::kText;
}

Kind nodeKind(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return scalarKind(node);
    case YAML::NodeType::Sequence:
      return Kind::kSequence;
    case YAML::NodeType::Map:
      return Kind::kMapping;
    default:
      return Kind::kNull;
  }
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "a boolean";
    case Kind::kInt:
      return "an integer";
    case Kind::kFloat:
      return "a number";
    case Kind::kText:
      return "text";
    case Kind::kSequence:
      return "a list";
    case Kind::kMapping:
      return "a mapping";
  }
  return "a value";
}

// Aliases can make a small file name the same large mapping many times;
// this bounds the palette entries one file may produce.
constexpr size_t kMaxPaletteEntries = 1'000'000;

class Decoder {
 public:
  std::string text(const YAML::Node& node, const char* field) {
    Kind kind = nodeKind(node);
    if (kind == Kind::kNull) return "";
    if (kind == Kind::kSequence || kind == Kind::kMapping) {
      fail(node, base::format("cannot read %s as text for %s", kindName(kind), field));
    }
    return node.Scalar();
  }

  bool boolean(const YAML::Node& node, const char* field) {
    Kind kind = nodeKind(node);
    if (kind == Kind::kNull) return false;
    if (kind != Kind::kBool) {
      std::string what = node.IsScalar() ? base::quote(node.Scalar()) : kindName(kind);
      fail(node, base::format("cannot read %s as a boolean for %s", what.c_str(), field));
    }
    const std::string& s = node.Scalar();
    return s == "true" || s == "True" || s == "TRUE";
  }

  // A mapping field: absent when null, an error when not a mapping.
  std::optional<Palette> palette(const YAML::Node& node, const char* field) {
    Kind kind = nodeKind(node);
    if (kind == Kind::kNull) return std::nullopt;
    if (kind != Kind::kMapping) {
      fail(node, base::format("cannot read %s as a mapping for %s", kindName(kind), field));
    }
    Palette out;
    for (const auto& [key, value] : entries(node)) out.emplace(key, paletteValue(value, 1));
    return out;
  }

 private:
  // The entries of a mapping with their keys as text; keys must be scalars
  // and unique. `textKeys` reports whether every key is text under the core
  // schema (a nested palette with other keys is not a usable palette).
  std::vector<std::pair<std::string, YAML::Node>> entries(const YAML::Node& map,
                                                          bool* textKeys = nullptr) {
    std::vector<std::pair<std::string, YAML::Node>> out;
    std::set<std::string, std::less<>> seen;
    if (textKeys != nullptr) *textKeys = true;
    for (auto it = map.begin(); it != map.end(); ++it) {
      const YAML::Node key = it->first;
      if (!key.IsScalar() && !key.IsNull()) fail(key, "a mapping key must be a scalar");
      std::string name = key.IsScalar() ? key.Scalar() : "";
      if (textKeys != nullptr && nodeKind(key) != Kind::kText) *textKeys = false;
      if (!seen.insert(name).second) {
        fail(key, base::format("mapping key %s already defined", base::quote(name).c_str()));
      }
      if (++entryCount_ > kMaxPaletteEntries) fail(key, "too many palette entries");
      out.emplace_back(std::move(name), it->second);
    }
    return out;
  }

  // Palette values keep their kind; mappings keep their entries one level
  // down, which is all a dark palette under `colors` needs.
  PaletteValue paletteValue(const YAML::Node& node, int depth) {
    Kind kind = nodeKind(node);
    if (kind != Kind::kMapping) {
      return PaletteValue(kind, node.IsScalar() ? node.Scalar() : std::string());
    }
    if (depth > 1) return PaletteValue(Kind::kMapping, "");
    bool textKeys = true;
    auto list = entries(node, &textKeys);
    if (!textKeys) return PaletteValue::mapping(nullptr);
    auto nested = std::make_shared<Palette>();
    for (const auto& [key, value] : list) nested->emplace(key, paletteValue(value, depth + 1));
    return PaletteValue::mapping(std::move(nested));
  }

  size_t entryCount_ = 0;
};

}  // namespace

std::expected<Theme, base::Error> parseTheme(std::string_view bytes) {
  if (!base::isValidUtf8(bytes)) {
    return std::unexpected(
        base::wrap(base::newError("the file is not valid UTF-8"), "parse theme yaml"));
  }
  Theme theme;
  try {
    YAML::Node doc = YAML::Load(std::string(bytes));
    Decoder d;
    if (!doc.IsNull()) {
      if (!doc.IsMap()) {
        fail(doc, base::format("cannot read %s as a theme", kindName(nodeKind(doc))));
      }
      // Unknown keys are ignored, but a repeated key is still an error.
      std::set<std::string, std::less<>> seen;
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        const YAML::Node key = it->first;
        const YAML::Node value = it->second;
        if (!key.IsScalar()) {
          if (key.IsNull()) continue;
          fail(key, "a mapping key must be a scalar");
        }
        const std::string& name = key.Scalar();
        if (!seen.insert(name).second) {
          fail(key, base::format("mapping key %s already defined", base::quote(name).c_str()));
        }
        if (name == "name") {
          theme.Name = d.text(value, "name");
        } else if (name == "description") {
          theme.Description = d.text(value, "description");
        } else if (name == "base_css") {
          theme.BaseCSS = d.text(value, "base_css");
        } else if (name == "colors") {
          theme.Colors = d.palette(value, "colors").value_or(Palette());
        } else if (name == "darkmode") {
          theme.TopDarkmode = d.palette(value, "darkmode");
        } else if (name == "css_randomize") {
          theme.CSSRandomize = d.boolean(value, "css_randomize");
        } else if (name == "aigc_footer") {
          theme.AIGCFooter = d.boolean(value, "aigc_footer");
        }
      }
    }
  } catch (const YAML::Exception& e) {
    std::string where =
        e.mark.is_null() ? ""
                         : base::format("line %d, column %d: ", e.mark.line + 1, e.mark.column + 1);
    return std::unexpected(base::wrap(base::newError(where + e.msg), "parse theme yaml"));
  } catch (const DecodeError& e) {
    return std::unexpected(base::wrap(base::newError(e.text), "parse theme yaml"));
  }
  if (theme.Name.empty()) {
    return std::unexpected(base::newError("theme missing required field: name"));
  }
  return theme;
}

}  // namespace quillo::theme
