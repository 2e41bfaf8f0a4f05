// Convert with the shared tree against the same conversion run stage by
// stage (writing and parsing the article around every stage): on any
// Markdown, both must give the same result, or the same error. The first
// byte picks a built-in theme (low bits) and whether every option is on
// (high bit); the rest is the article. The style variation draws the same
// numbers in both runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "convert/converter.h"
#include "convert/options_access.h"
#include "convert_input.h"

namespace {

void differ(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s differs\n--- shared tree:\n%s\n--- stage by stage:\n%s\n", what,
               got.c_str(), want.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::convert;
  if (size == 0) return 0;
  // No override directories: only the built-in themes take part.
  static const std::unique_ptr<MarkdownConverter> converter = NewConverter({});

  ConvertInput input = quillo::fuzz::convertInputFromBytes(data, size);
  std::mt19937_64 sharedRandom(size), stagedRandom(size);
  ConvertOptionsAccess::setRandom(input.Options, &sharedRandom);
  auto shared = converter->Convert(input);
  ConvertOptionsAccess::setRandom(input.Options, &stagedRandom);
  ConvertOptionsAccess::setStageByStage(input.Options, true);
  auto staged = converter->Convert(input);

  if (shared.has_value() != staged.has_value()) {
    differ("outcome", shared ? "converted" : shared.error().text(),
           staged ? "converted" : staged.error().text());
  }
  if (!shared) {
    if (shared.error().text() != staged.error().text()) {
      differ("error", shared.error().text(), staged.error().text());
    }
    return 0;
  }
  if (shared->HTML != staged->HTML) differ("html", shared->HTML, staged->HTML);
  if (shared->Digest != staged->Digest) differ("digest", shared->Digest, staged->Digest);
  if (shared->Images != staged->Images) differ("images", "", "");
  if (shared->Warnings != staged->Warnings) differ("warnings", "", "");
  return 0;
}
