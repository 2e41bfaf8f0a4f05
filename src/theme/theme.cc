// The Theme record's palette lookups.
#include "theme/theme.h"

namespace quillo::theme {

// The entries pointer may be null; parseTheme passes null for a nested mapping with a non-text
// key.
PaletteValue PaletteValue::mapping(std::shared_ptr<const Palette> entries) {
  PaletteValue v(Kind::kMapping, "");
  v.mapping_ = std::move(entries);
  return v;
}

// This returns null when the key is absent or when asText gives nothing for the value's kind.
const std::string* paletteText(const Palette& palette, std::string_view key) {
  auto it = palette.find(key);
  return it == palette.end() ? nullptr : it->second.asText();
}

std::string Theme::Color(std::string_view key, std::string_view fallback) const {
  const std::string* text = paletteText(Colors, key);
  // Empty text also falls back.
  if (text == nullptr || text->empty()) return std::string(fallback);
  return *text;
}

// A mapping under colors.darkmode wins over the top-level darkmode field. The result is null when
// neither exists.
const Palette* Theme::Darkmode() const {
  auto it = Colors.find("darkmode");
  if (it != Colors.end()) {
    if (const Palette* nested = it->second.asPalette()) return nested;
  }
  return TopDarkmode ? &*TopDarkmode : nullptr;
}

}  // namespace quillo::theme
