// Convert on arbitrary Markdown. The first byte picks a built-in theme and
// whether every option is on; the rest is the article. Any outcome but a
// crash, a sanitizer report or a hang is acceptable: an error must come back
// as a value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/converter.h"
#include "convert_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::convert;
  if (size == 0) return 0;
  // No override directories: only the built-in themes take part.
  static const std::unique_ptr<MarkdownConverter> converter = NewConverter({});

  ConvertInput input = quillo::fuzz::convertInputFromBytes(data, size);
  auto result = converter->Convert(input);
  if (result && result->Digest.size() > 120) __builtin_trap();
  return 0;
}
