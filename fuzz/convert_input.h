// How the conversion harnesses read their input: the first byte picks a
// built-in theme (low bits) and whether every option is on (high bit); the
// rest is the article. Shared so that a seed means the same to each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "convert/converter.h"

namespace quillo::fuzz {

// `size` must be at least 1.
inline convert::ConvertInput convertInputFromBytes(const uint8_t* data, size_t size) {
  static constexpr const char* kThemes[] = {"default", "midnight", "minimal", "newspaper",
                                            "tech-modern"};
  const uint8_t selector = data[0];
  convert::ConvertInput input;
  input.ThemeName = kThemes[(selector & 0x7f) % std::size(kThemes)];
  input.Markdown.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector & 0x80) {
    convert::ConvertOptions& o = input.Options;
    o.DarkMode = o.Footnotes = o.Containers = o.AntiFingerprint = o.AIGCFooter = true;
  }
  return input;
}

}  // namespace quillo::fuzz
