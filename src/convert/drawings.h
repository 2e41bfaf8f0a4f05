// The drawings a conversion made (formulas, diagrams), for the stages after
// the drawing stages that treat them as one kind of thing.
#pragma once

#include <vector>

#include "html/fragment.h"

namespace quillo::convert {

enum class DrawingKind { kFormula, kDiagram };

struct Drawn {
  html::Node* svg;  // the <svg> element in the article's tree
  DrawingKind kind;
  bool inlineFormula = false;  // an inline formula, which sits on a line of text
};

using Drawings = std::vector<Drawn>;

}  // namespace quillo::convert
