// The drawings a conversion made (formulas, diagrams), for the stages after
// the drawing stages that treat them as one kind of thing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/fragment.h"

namespace quillo::convert {

enum class DrawingKind { kFormula, kDiagram };

struct Drawn {
  html::Node* svg;  // the <svg> element in the article's tree
  DrawingKind kind;
  bool inlineFormula = false;  // an inline formula, which sits on a line of text
  std::string source = {};     // what was drawn: a formula's TeX, a diagram's code
};

using Drawings = std::vector<Drawn>;

// Which drawings become pictures (PNG images) instead of inline SVG.
enum class PictureKinds { kNone, kFormulas, kDiagrams, kAll };

// "formulas", "diagrams", "all" or "none" (any ASCII case); nothing else.
std::optional<PictureKinds> parsePictureKinds(std::string_view text);

}  // namespace quillo::convert
