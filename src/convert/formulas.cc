#include "convert/formulas.h"

#include <charconv>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "convert/drawing_error.h"
#include "convert/formula_svg.h"
#include "css/style_attribute.h"
#include "plugin/modules.h"

namespace quillo::convert {
namespace {

using html::Node;

constexpr std::string_view kDisplayBoxStyle =
    "display: block; margin: 1em 0; text-align: center; overflow-x: auto; overflow-y: hidden;";
// A numbered formula is a row of three cells: the two outer ones share what
// the equation leaves of the column, so that it stands in the middle and its
// tag at the column's right edge; a wider equation scrolls in its own cell
// while the tag stays in view.
constexpr std::string_view kNumberedRowStyle =
    "display: flex; align-items: center; margin: 1em 0;";
constexpr std::string_view kNumberedSideStyle = "flex: 1 1 0; min-width: 0; padding-right: 0.5em;";
constexpr std::string_view kNumberedEquationStyle =
    "flex: 0 1 auto; min-width: 0; text-align: center; overflow-x: auto; overflow-y: hidden;";
constexpr std::string_view kNumberedTagStyle = "flex: 1 1 0; padding-left: 0.5em; text-align: right;";

struct Placeholder {
  Node* node;
  bool display;
  std::string tex;
  int line;
};

std::vector<Placeholder> findPlaceholders(const html::FragmentDoc& doc) {
  std::vector<Placeholder> found;
  Node* root = html::fragmentRoot(doc);
  for (Node* n = html::nextInSubtree(root, root); n != nullptr; n = html::nextInSubtree(n, root)) {
    if (!n->isElement() || !html::hasAttr(n, "data-formula")) continue;
    std::string_view lineText = html::getAttr(n, "data-formula-line");
    int line = 0;
    std::from_chars(lineText.data(), lineText.data() + lineText.size(), line);
    found.push_back({n, html::getAttr(n, "data-formula") == "display", html::textContent(n), line});
  }
  return found;
}

// Full-width punctuation that may not start a line, and that may not end
// one. A browser breaks freely beside a picture such as an inline SVG, so
// the marks next to a formula are kept on its line with it.
constexpr std::string_view kClosingMarks[] = {"，", "。", "！", "？", "；", "：", "、",
                                              "）", "》", "」", "』", "】", "”",  "’"};
constexpr std::string_view kOpeningMarks[] = {"（", "《", "「", "『", "【", "“", "‘"};

size_t leadingMarks(std::string_view text) {
  size_t end = 0;
  for (bool found = true; found;) {
    found = false;
    for (std::string_view mark : kClosingMarks) {
      if (text.substr(end).starts_with(mark)) {
        end += mark.size();
        found = true;
      }
    }
  }
  return end;
}

size_t trailingMarks(std::string_view text) {
  size_t start = text.size();
  for (bool found = true; found;) {
    found = false;
    for (std::string_view mark : kOpeningMarks) {
      if (text.substr(0, start).ends_with(mark)) {
        start -= mark.size();
        found = true;
      }
    }
  }
  return text.size() - start;
}

// Moves the marks that touch the inline formula `svg` into one unbreakable
// span with it.
void keepMarksWithFormula(html::FragmentDoc& doc, Node* svg) {
  Node* before = svg->prevSibling();
  Node* after = svg->nextSibling();
  size_t opening = before != nullptr && before->isText() ? trailingMarks(before->data) : 0;
  size_t closing = after != nullptr && after->isText() ? leadingMarks(after->data) : 0;
  if (opening == 0 && closing == 0) return;
  Node* span = html::newStyledElement(doc, "span", "white-space: nowrap;");
  html::replaceNode(svg, span);
  if (opening > 0) {
    html::appendChild(span,
                      html::textNode(doc, before->data.substr(before->data.size() - opening)));
    before->data.resize(before->data.size() - opening);
  }
  html::appendChild(span, svg);
  if (closing > 0) {
    html::appendChild(span, html::textNode(doc, after->data.substr(0, closing)));
    after->data.erase(0, closing);
  }
}

// A paragraph that holds nothing but the formula (and blanks or line
// breaks around it): the formula's block takes the paragraph's place.
bool aloneInParagraph(const Node* placeholder) {
  const Node* p = placeholder->parent();
  if (p == nullptr || !p->isElement("p")) return false;
  for (const Node* c = p->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c == placeholder || c->isElement("br")) continue;
    if (c->isText() && c->data.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    return false;
  }
  return true;
}

// The clean SVG of one formula, in a document of its own to copy from.
struct Drawing {
  html::FragmentDoc doc;
  Node* svg = nullptr;
  Node* tag = nullptr;  // a numbered formula's tag, drawn apart (formula_svg.h)
};

// Why a formula was not drawn. Kept apart because they are answered apart:
// a formula MathJax cannot read is one mistake among the article's others;
// one past a limit ends the drawing (the engine's time or memory is spent);
// a cancelled drawing is no fault of the article.
enum class Failure { kUnreadable, kOverLimit, kCancelled };

struct NotDrawn {
  Failure failure;
  std::string message;
};

using Clock = std::chrono::steady_clock;

// "20000 bytes", "4 MB".
std::string sizeText(size_t bytes) {
  constexpr size_t kMB = size_t{1} << 20;
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + " bytes";
}

// "5 s", "50 ms".
std::string durationText(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

// Where one formula's drawing must end: its own time, or what is left of
// the article's, whichever comes first.
struct Deadline {
  Clock::time_point at;
  bool article;  // the article's time runs out first
};

Deadline formulaDeadline(const FormulaLimits& limits, Clock::time_point articleEnd) {
  Clock::time_point own = Clock::now() + limits.formulaTime;
  return own < articleEnd ? Deadline{own, false} : Deadline{articleEnd, true};
}

std::expected<Drawing, NotDrawn> draw(math::Engine& engine, const std::string& tex, bool display,
                                      const FormulaLimits& limits, Clock::time_point articleEnd) {
  if (tex.size() > limits.maxTexBytes) {
    return std::unexpected(NotDrawn{Failure::kOverLimit,
                                    "the formula is longer than " + sizeText(limits.maxTexBytes)});
  }
  Deadline deadline = formulaDeadline(limits, articleEnd);
  math::Rendering rendering =
      engine.render(tex, display, {deadline.at, limits.stop, limits.maxSvgBytes});
  switch (rendering.outcome) {
    case math::Outcome::kDrawn:
      break;
    case math::Outcome::kUnreadable:
      return std::unexpected(NotDrawn{Failure::kUnreadable, rendering.error});
    case math::Outcome::kTimedOut:
      return std::unexpected(NotDrawn{
          Failure::kOverLimit,
          deadline.article
              ? "drawing the article's formulas took longer than " +
                    durationText(limits.articleTime)
              : "drawing the formula took longer than " + durationText(limits.formulaTime)});
    case math::Outcome::kOutOfMemory:
      return std::unexpected(NotDrawn{Failure::kOverLimit, "drawing the formula needed more than " +
                                                               sizeText(math::kHeapLimitBytes) +
                                                               " of memory"});
    case math::Outcome::kTooLarge:
      return std::unexpected(NotDrawn{Failure::kOverLimit, "the formula's drawing is larger than " +
                                                               sizeText(limits.maxSvgBytes)});
    case math::Outcome::kCancelled:
      return std::unexpected(NotDrawn{Failure::kCancelled, "drawing formulas was cancelled"});
  }
  auto parsed = html::newFragmentDoc(rendering.svg);
  if (!parsed) return std::unexpected(NotDrawn{Failure::kUnreadable, parsed.error().text()});
  Drawing drawing{std::move(*parsed)};
  Node* root = html::fragmentRoot(drawing.doc);
  for (Node* c = root->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->isElement() && c->ns == "svg" && c->data == "svg") drawing.svg = c;
  }
  if (drawing.svg == nullptr) {
    return std::unexpected(NotDrawn{Failure::kUnreadable, "MathJax gave no SVG"});
  }
  drawing.tag = cleanFormulaSvg(drawing.doc, drawing.svg);
  return drawing;
}

// WeChat's own `* { max-width: 100% !important }` beats a drawing's
// `max-width: none` and would shrink a wide formula to the column, glyphs
// and all; a minimum width wins over any maximum, so the formula keeps its
// size and its box scrolls sideways instead.
void keepFullSize(Node* svg) {
  std::string style(html::getAttr(svg, "style"));
  if (std::string_view width = css::styleValue(style, "width"); !width.empty()) {
    html::setAttr(svg, "style", style + " min-width: " + std::string(width) + ";");
  }
}

// What a tag says, for a picture's alt text: "(1)" for \tag{1}, "1" for
// \tag*{1}, a plain word when the number is the environment's own.
std::string tagText(const std::string& tex) {
  size_t at = tex.rfind("\\tag");
  if (at == std::string::npos) return "equation number";
  bool starred = tex.compare(at + 4, 1, "*") == 0;
  size_t open = tex.find('{', at);
  size_t close = open == std::string::npos ? open : tex.find('}', open);
  if (close == std::string::npos) return "equation number";
  std::string text = tex.substr(open + 1, close - open - 1);
  return starred ? text : "(" + text + ")";
}

void place(html::FragmentDoc& doc, const Placeholder& formula, const Drawing& drawing,
           Drawings& drawn) {
  Node* svg = html::copySubtree(doc, drawing.svg);
  // What a screen reader says, and what the digest shows, for the formula.
  html::setAttr(svg, "role", "img");
  html::setAttr(svg, "aria-label", formula.tex);
  if (!formula.display) {
    html::replaceNode(formula.node, svg);
    keepMarksWithFormula(doc, svg);
    drawn.push_back({svg, DrawingKind::kFormula, true, formula.tex});
    return;
  }
  Node* target = formula.node;
  std::string_view tag = "section";
  if (aloneInParagraph(formula.node)) {
    target = formula.node->parent();
  } else if (!formula.node->isElement("section")) {
    // Inside a paragraph's text, a block element would break the paragraph.
    tag = "span";
  }
  keepFullSize(svg);
  drawn.push_back({svg, DrawingKind::kFormula, false, formula.tex});
  if (drawing.tag == nullptr) {
    Node* box = html::newStyledElement(doc, tag, kDisplayBoxStyle);
    html::appendChild(box, svg);
    html::replaceNode(target, box);
    return;
  }
  Node* number = html::copySubtree(doc, drawing.tag);
  // The formula's label already reads its number out.
  html::setAttr(number, "aria-hidden", "true");
  keepFullSize(number);
  Node* row = html::newStyledElement(doc, tag, kNumberedRowStyle);
  Node* equation = html::newStyledElement(doc, tag, kNumberedEquationStyle);
  Node* tagCell = html::newStyledElement(doc, tag, kNumberedTagStyle);
  html::appendChild(row, html::newStyledElement(doc, tag, kNumberedSideStyle));
  html::appendChild(equation, svg);
  html::appendChild(row, equation);
  html::appendChild(tagCell, number);
  html::appendChild(row, tagCell);
  html::replaceNode(target, row);
  drawn.push_back({number, DrawingKind::kFormula, false, tagText(formula.tex)});
}

// `text` cut to its first `runes` code points, "…" marking the cut.
std::string shortened(const std::string& text, size_t runes) {
  if (base::runeCount(text) <= runes) return text;
  std::string shown;
  size_t pos = 0;
  for (size_t n = 0; n < runes; ++n) base::appendUtf8(shown, base::decodeUtf8(text, pos));
  return shown + "…";
}

constexpr size_t kShownSourceRunes = 200;

// The formula's text as it is shown in a warning: long ones cut short.
std::string quotedSource(const Placeholder& formula) {
  return shortened("$" + formula.tex + "$", 60);
}

// An inline pair of dollar signs that MathJax cannot read is most likely not
// meant as a formula (a template string, a price): the article keeps it as
// typed, and the writer learns how to say which was meant.
void keepAsTyped(html::FragmentDoc& doc, const Placeholder& formula, const std::string& why,
                 std::vector<std::string>& warnings) {
  html::replaceNode(formula.node, html::textNode(doc, "$" + formula.tex + "$"));
  warnings.push_back("formula at line " + std::to_string(formula.line) + " kept as text, " +
                     quotedSource(formula) + " (MathJax: " + why +
                     "): write \\$ for a dollar sign, or put the text in a code span");
}

}  // namespace

std::expected<void, base::Error> drawFormulas(html::FragmentDoc& doc, Drawings& drawn,
                                              std::vector<std::string>& warnings,
                                              const FormulaLimits& limits) {
  std::vector<Placeholder> formulas = findPlaceholders(doc);
  if (formulas.empty()) return {};
  auto engine = plugin::mathEngine();
  if (!engine) return std::unexpected(engine.error());
  if (std::string failure = (*engine)->beginArticle(); !failure.empty()) {
    return std::unexpected(base::newError("cannot start MathJax: " + failure));
  }
  const Clock::time_point articleEnd = Clock::now() + limits.articleTime;

  std::map<std::pair<bool, std::string>, std::expected<Drawing, NotDrawn>> drawings;
  std::vector<DrawingProblem> problems;
  for (const Placeholder& formula : formulas) {
    auto key = std::make_pair(formula.display, formula.tex);
    auto it = drawings.find(key);
    if (it == drawings.end()) {
      it = drawings.emplace(key, draw(**engine, formula.tex, formula.display, limits, articleEnd))
               .first;
    }
    if (it->second) continue;
    const NotDrawn& why = it->second.error();
    switch (why.failure) {
      case Failure::kUnreadable:
        // Inline ones stay as typed (keepAsTyped, below).
        if (formula.display) problems.push_back({formula.line, formula.tex, why.message});
        break;
      case Failure::kOverLimit:
        // A formula past the size cap may be a megabyte: the answer names
        // it by its start.
        problems.push_back({formula.line, shortened(formula.tex, kShownSourceRunes), why.message});
        return std::unexpected(drawingError("formula", "formulas", std::move(problems)));
      case Failure::kCancelled:
        return std::unexpected(base::newError(why.message));
    }
  }
  if (!problems.empty()) return std::unexpected(drawingError("formula", "formulas", problems));
  for (const Placeholder& formula : formulas) {
    const auto& drawing = drawings.at({formula.display, formula.tex});
    if (!drawing) {
      keepAsTyped(doc, formula, drawing.error().message, warnings);
      continue;
    }
    place(doc, formula, *drawing, drawn);
  }
  return {};
}

}  // namespace quillo::convert
