// The stages of a conversion as one ordered table over the article's tree.
// Adding a stage is one line in the table (stages.cc).
#pragma once

#include <expected>
#include <random>
#include <stop_token>

#include "base/error.h"
#include "convert/drawings.h"
#include "convert/input.h"
#include "convert/loaded_theme.h"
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
  // Whether this conversion asks for the stage; nullptr for always.
  bool (*wanted)(const Conversion&);
  // Edits the tree; an error ends the conversion.
  std::expected<void, base::Error> (*run)(html::FragmentDoc&, Conversion&);
};

// Runs the stages `conversion` asks for, in order, on `doc`; the first error
// ends the run.
std::expected<void, base::Error> runStages(html::FragmentDoc& doc, Conversion& conversion);

}  // namespace quillo::convert
