// parseTheme: one theme file from the typed YAML tree into a Theme. The
// reader types the scalars (`css_randomize: yes` is a word, not a boolean,
// and a quoted "true" is text) and applies every rule about the text itself;
// this file decides which kinds each field takes.
#include <string>

#include "theme/theme.h"
#include "yaml/reader.h"

namespace quillo::theme {

namespace {

using Kind = PaletteValue::Kind;

// A decoding failure, carried out of the recursive reading as an exception
// and turned into an error value in parseTheme.
struct DecodeError {
  std::string text;
};

[[noreturn]] void fail(const yaml::Node& node, const std::string& what) {
  throw DecodeError{node.mark().prefix() + what};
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

// Theme files have always worded three of the reader's failures their own
// way; the others keep the reader's text.
base::Error themeWording(const base::Error& err) {
  const auto* read = err.find<yaml::ReadError>();
  if (read == nullptr) return err;
  switch (read->problem) {
    case yaml::Problem::kNotUtf8:
      return base::newError("the file is not valid UTF-8");
    case yaml::Problem::kDuplicateKey:
      return base::newError(read->mark.prefix() + "mapping key " + base::quote(read->subject) +
                            " already defined");
    case yaml::Problem::kTagMismatch:
      return base::newError(read->mark.prefix() + "cannot read " + base::quote(read->value) +
                            " as " + read->subject);
    default:
      return err;
  }
}

// Aliases can make a small file name the same large mapping many times;
// the tree shares it, and this bounds the palette entries one file may
// produce from it.
constexpr size_t kMaxPaletteEntries = 1'000'000;

class Decoder {
 public:
  std::string text(const yaml::Node& node, const char* field) {
    Kind kind = node.kind();
    if (kind == Kind::kNull) return "";
    if (!node.isScalar()) {
      fail(node, base::format("cannot read %s as text for %s", kindName(kind), field));
    }
    return node.text();
  }

  bool boolean(const yaml::Node& node, const char* field) {
    Kind kind = node.kind();
    if (kind == Kind::kNull) return false;
    if (kind != Kind::kBool) {
      std::string what = node.isScalar() ? base::quote(node.text()) : kindName(kind);
      fail(node, base::format("cannot read %s as a boolean for %s", what.c_str(), field));
    }
    return *node.get<bool>();
  }

  // A mapping field: absent when null, an error when not a mapping.
  std::optional<Palette> palette(const yaml::Node& node, const char* field) {
    Kind kind = node.kind();
    if (kind == Kind::kNull) return std::nullopt;
    if (kind != Kind::kMapping) {
      fail(node, base::format("cannot read %s as a mapping for %s", kindName(kind), field));
    }
    countEntries(node);
    Palette out;
    for (const yaml::Entry& entry : node.entries()) {
      out.emplace(entry.key.text(), paletteValue(entry.value, 1));
    }
    return out;
  }

 private:
  void countEntries(const yaml::Node& mapping) {
    for (const yaml::Entry& entry : mapping.entries()) {
      if (++entryCount_ > kMaxPaletteEntries) fail(entry.key, "too many palette entries");
    }
  }

  // Palette values keep their kind; mappings keep their entries one level
  // down, which is all a dark palette under `colors` needs. A nested mapping
  // with a key that is not text is not a usable palette.
  PaletteValue paletteValue(const yaml::Node& node, int depth) {
    Kind kind = node.kind();
    if (kind != Kind::kMapping) return PaletteValue(kind, node.text());
    if (depth > 1) return PaletteValue(Kind::kMapping, "");
    countEntries(node);
    for (const yaml::Entry& entry : node.entries()) {
      if (entry.key.kind() != Kind::kText) return PaletteValue::mapping(nullptr);
    }
    auto nested = std::make_shared<Palette>();
    for (const yaml::Entry& entry : node.entries()) {
      nested->emplace(entry.key.text(), paletteValue(entry.value, depth + 1));
    }
    return PaletteValue::mapping(std::move(nested));
  }

  size_t entryCount_ = 0;
};

void decodeField(Decoder& d, Theme& theme, const std::string& key, const yaml::Node& value) {
  if (key == "name") {
    theme.Name = d.text(value, "name");
  } else if (key == "description") {
    theme.Description = d.text(value, "description");
  } else if (key == "base_css") {
    theme.BaseCSS = d.text(value, "base_css");
  } else if (key == "colors") {
    theme.Colors = d.palette(value, "colors").value_or(Palette());
  } else if (key == "darkmode") {
    theme.TopDarkmode = d.palette(value, "darkmode");
  } else if (key == "css_randomize") {
    theme.CSSRandomize = d.boolean(value, "css_randomize");
  } else if (key == "aigc_footer") {
    theme.AIGCFooter = d.boolean(value, "aigc_footer");
  } else if (key == "code_theme") {
    theme.CodeTheme = d.text(value, "code_theme");
  } else if (key == "code_line_numbers") {
    theme.CodeLineNumbers = d.boolean(value, "code_line_numbers");
  } else if (key == "code_window") {
    theme.CodeWindow = d.boolean(value, "code_window");
  }
  // Unknown keys are ignored.
}

}  // namespace

std::expected<Theme, base::Error> parseTheme(std::string_view bytes) {
  // The decoder walks the shared tree and bounds its own walk, so aliases
  // need no budget of their own here.
  auto doc = yaml::read(bytes, yaml::kNoAliasLimit);
  if (!doc) return std::unexpected(base::wrap(themeWording(doc.error()), "parse theme yaml"));
  Theme theme;
  try {
    Decoder d;
    if (!doc->isNull()) {
      if (!doc->isMapping()) {
        fail(*doc, base::format("cannot read %s as a theme", kindName(doc->kind())));
      }
      for (const yaml::Entry& entry : doc->entries()) {
        decodeField(d, theme, entry.key.text(), entry.value);
      }
    }
  } catch (const DecodeError& e) {
    return std::unexpected(base::wrap(base::newError(e.text), "parse theme yaml"));
  }
  if (theme.Name.empty()) {
    return std::unexpected(base::newError("theme missing required field: name"));
  }
  return theme;
}

}  // namespace quillo::theme
