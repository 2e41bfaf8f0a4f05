// The stages of a conversion as one ordered table over the article's tree.
// Adding a stage is one line in the table (stages.cc).
#pragma once

#include <expected>
#include <random>
#include <span>
#include <stop_token>
#include <string_view>

#include "base/error.h"
#include "convert/conversion.h"
#include "convert/converter.h"
#include "convert/drawings.h"
#include "html/fragment.h"

namespace quillo::convert {

// What the stages of one conversion share.
struct Conversion {
  const LoadedTheme& theme;
  const ConvertOptions& options;
  std::mt19937_64& random;                 // the style variation's draws
  ConvertResult& result;                   // images, digest and warnings go here
  html::Node* page = nullptr;              // the page's section, once the page stage added it
  Drawings drawings = {};                  // what the formula and diagram stages drew
  std::vector<html::Node*> pictures = {};  // drawings made pictures: no caption of their own
  std::stop_token stop = {};               // the caller gave up
};

struct Stage {
  std::string_view name;
  // Whether this conversion asks for the stage; nullptr for always.
  bool (*wanted)(const Conversion&);
  // Edits the tree; an error ends the conversion.
  std::expected<void, base::Error> (*run)(html::FragmentDoc&, Conversion&);
};

// Every stage, in order: images (their sources into result.Images), CJK
// punctuation out of bold text, lists, links to footnotes (notes always,
// links when asked), the theme's CSS inlined (when it parses), WeChat fixes,
// dark mode (when asked and the theme has a dark palette), code colours
// (after dark mode, so a token's dark colour is its own), style variation
// (when asked or the theme wants it), the page, the AIGC footer (after every
// styling step, so it stays unstyled) and the digest (into result.Digest).
std::span<const Stage> conversionStages();

// Runs the stages `conversion` asks for, in order, on `doc`; the first error
// ends the run.
std::expected<void, base::Error> runStages(html::FragmentDoc& doc, Conversion& conversion);

}  // namespace quillo::convert
