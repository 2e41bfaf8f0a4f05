// Formulas and diagrams that cannot be drawn. The article is refused whole,
// as with an undefined footnote, and every failing piece is listed so that a
// writer fixes them all in one round.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quillo::convert {

// One formula or diagram: the line of the article where it starts, its
// source text and what the drawing library said of it.
struct DrawingProblem {
  int line = 0;
  std::string source;
  std::string message;
};

class DrawingError : public base::ErrorObject {
 public:
  // `kind` names the pieces in the answer's details: "formulas" or "diagrams".
  DrawingError(std::string text, std::string kind, std::vector<DrawingProblem> problems)
      : base::ErrorObject(std::move(text)),
        kind_(std::move(kind)),
        problems_(std::move(problems)) {}

  const std::string& Kind() const { return kind_; }
  const std::vector<DrawingProblem>& Problems() const { return problems_; }

 private:
  std::string kind_;
  std::vector<DrawingProblem> problems_;
};

// The error for `problems` (at least one): the first one's line and message,
// and how many more there are. `what` is "formula" or "mermaid diagram".
inline base::Error drawingError(const std::string& what, std::string kind,
                                std::vector<DrawingProblem> problems) {
  const DrawingProblem& first = problems.front();
  std::string text = what + " at line " + std::to_string(first.line) + ": " + first.message;
  if (problems.size() > 1) {
    text += " (and " + std::to_string(problems.size() - 1) + " more)";
  }
  return base::Error(
      std::make_shared<DrawingError>(std::move(text), std::move(kind), std::move(problems)));
}

}  // namespace quillo::convert
