// Convert on arbitrary Markdown. The first byte picks a built-in theme and
// whether every option is on; the rest is the article. Any outcome but a
// crash, a sanitizer report or a hang is acceptable: an error must come back
// as a value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/converter.h"
#include "convert/options_access.h"

namespace {

constexpr const char* kThemes[] = {"default", "midnight", "minimal", "newspaper", "tech-modern"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::convert;
  if (size == 0) return 0;
  // No override directories: only the built-in themes take part.
  static const std::unique_ptr<MarkdownConverter> converter = NewConverter({});

  const uint8_t selector = data[0];
  ConvertInput input;
  input.ThemeName = kThemes[(selector & 0x7f) % std::size(kThemes)];
  input.Markdown.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector & 0x80) {
    ConvertOptions& o = input.Options;
    o.DarkMode = o.Footnotes = o.Containers = o.AntiFingerprint = o.AIGCFooter = true;
    ConvertOptionsAccess::setAIGCFooterSet(o, true);
  }
  auto result = converter->Convert(input);
  if (result && result->Digest.size() > 120) __builtin_trap();
  return 0;
}
