// The conversion as it ran before the one tree, kept as the reference the
// one-tree conversion is compared against: every stage parses the HTML text
// the step before it wrote and writes its tree out again, and the page, the
// AIGC footer and the digest work on text. Stages whose old text form was
// faulty (bold punctuation by regular expression, style variation over the
// whole text, the digest) take their mended tree form here too, through
// text; mends_test.cc pins where the old forms and the mended ones differ.
#pragma once

#include <expected>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/conversion.h"
#include "convert/converter.h"
#include "markdown/renderer.h"

namespace quillo::convert::testing {

struct TextConversion {
  ConvertResult result;
  // False when some step wrote a tree that parsing its text would not give
  // back (reparse.h): there the reference re-parses where the one tree
  // keeps what the stage built, and the two may differ.
  bool readsBack = true;
};

std::expected<TextConversion, base::Error> convertThroughText(const markdown::Renderer& renderer,
                                                              const LoadedTheme& theme,
                                                              const ConvertInput& input,
                                                              std::mt19937_64& random);

}  // namespace quillo::convert::testing
