// The one-tree conversion against the reference that parses and writes the
// article around every stage (tests/convert/text_conversion.h): on any
// Markdown, both must give the same result, or the same error, except where
// the reference re-parsed a tree that does not read back as written, or the
// parser refused what the stages made. The first byte picks a built-in theme
// (low bits) and whether every option is on (high bit); the rest is the
// article. The style variation draws the same numbers in both runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert_input.h"
#include "markdown/renderer.h"
#include "text_conversion.h"
#include "theme/theme.h"

namespace {

void differ(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s differs\n--- one tree:\n%s\n--- through text:\n%s\n", what, got.c_str(),
               want.c_str());
  __builtin_trap();
}

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::convert;
  if (size == 0) return 0;
  static const quillo::markdown::Renderer renderer;
  static const quillo::theme::ThemeManager themes({});

  ConvertInput input = quillo::fuzz::convertInputFromBytes(data, size);
  auto loaded = themes.Load(input.ThemeName);
  if (!loaded) differ("theme", loaded.error().text(), input.ThemeName);
  const LoadedTheme theme = loadTheme(std::move(*loaded));
  std::mt19937_64 oneRandom(size), textRandom(size);
  auto one = convertArticle(renderer, theme, input, oneRandom);
  auto text = testing::convertThroughText(renderer, theme, input, textRandom);

  if (!text) {
    if (one && text.error().text().starts_with("parse html fragment: ")) return 0;
    if (one) differ("outcome", "converted", text.error().text());
    if (one.error().text() != text.error().text()) {
      differ("error", one.error().text(), text.error().text());
    }
    return 0;
  }
  if (!one) differ("outcome", one.error().text(), "converted");
  const ConvertResult& want = text->result;
  if (!text->readsBack) return 0;
  if (one->HTML != want.HTML) differ("html", one->HTML, want.HTML);
  if (one->Digest != want.Digest) differ("digest", one->Digest, want.Digest);
  if (one->Images != want.Images) differ("images", "", "");
  if (one->Warnings != want.Warnings) differ("warnings", lines(one->Warnings), lines(want.Warnings));
  return 0;
}
