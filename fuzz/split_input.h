// How the style harnesses read their input: "<head>\0<html>", where the head
// is CSS or selectors; without a NUL the whole input is the head and
// `fallbackHtml` the fragment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillo::fuzz {

struct SplitInput {
  std::string_view head;
  std::string_view html;
};

inline SplitInput splitAtNul(const uint8_t* data, size_t size, std::string_view fallbackHtml) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, fallbackHtml};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

}  // namespace quillo::fuzz
