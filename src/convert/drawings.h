// The drawings a conversion made (formulas, diagrams), for the stages after
// the drawing stages that treat them as one kind of thing.
#pragma once

#include <string>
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

}  // namespace quillo::convert
