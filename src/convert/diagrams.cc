#include "convert/diagrams.h"

#include <charconv>
#include <string_view>

#include "base/number.h"
#include "config/paths.h"
#include "convert/drawing_error.h"
#include "diagram/chromium.h"
#include "diagram/clean_drawings.h"
#include "diagram/draw.h"
#include "diagram/mermaid_script.h"
#include "diagram/readable_width.h"

namespace quillo::convert {
namespace {

constexpr const char* kSourceAttr = "data-diagram-source";
constexpr const char* kLineAttr = "data-diagram-line";

std::vector<html::Node*> diagramBlocks(const html::FragmentDoc& doc) {
  std::vector<html::Node*> blocks;
  for (html::Node* n = doc.root(); n != nullptr; n = html::nextInSubtree(n, doc.root())) {
    if (n->isElement("pre") && html::hasAttr(n, kSourceAttr)) blocks.push_back(n);
  }
  return blocks;
}

void stripDiagramAttributes(html::Node* pre) {
  std::erase_if(pre->attrs, [](const html::Attribute& a) {
    return a.ns.empty() && (a.key == kSourceAttr || a.key == kLineAttr);
  });
}

int blockLine(const html::Node* pre) {
  std::string_view text = html::getAttr(pre, kLineAttr);
  int line = 0;
  std::from_chars(text.data(), text.data() + text.size(), line);
  return line;
}

// Why the blocks stay code, or empty when they can be drawn.
std::string missingTool(const std::string& chromium, const std::string& mermaid) {
  if (chromium.empty()) {
    return "mermaid diagrams left as code: Chromium was not found (install the Debian package "
           "chromium-headless-shell)";
  }
  if (mermaid.empty()) {
    return "mermaid diagrams left as code: mermaid.min.js was not found beside the program (run "
           "scripts/fetch-render-assets.sh)";
  }
  return {};
}

// A diagram too wide for its labels to read in the phone column is shown
// `width` px wide and its card scrolls sideways. WeChat gives every element
// max-width: 100% !important, which no inline style overrides; a min-width
// wins over any max-width, so the drawing keeps its width.
void keepReadable(html::Node* svg, int width) {
  std::string style(html::getAttr(svg, "style"));
  html::setAttr(svg, "style", "min-width:" + std::to_string(width) + "px;" + style);
}

}  // namespace

std::expected<void, base::Error> drawDiagrams(html::FragmentDoc& doc,
                                              const diagram::Palette& palette,
                                              std::vector<std::string>& warnings, Drawings* drawn,
                                              std::optional<int> timeoutSeconds) {
  std::vector<html::Node*> blocks = diagramBlocks(doc);
  if (blocks.empty()) return {};

  const std::string chromium = diagram::findChromium();
  const std::string mermaid = diagram::findMermaidScript();
  if (std::string why = missingTool(chromium, mermaid); !why.empty()) {
    for (html::Node* pre : blocks) stripDiagramAttributes(pre);
    warnings.push_back(std::move(why));
    return {};
  }

  std::vector<std::string> sources;
  sources.reserve(blocks.size());
  for (const html::Node* pre : blocks) sources.emplace_back(html::getAttr(pre, kSourceAttr));
  auto cacheDir = config::UserDiagramCacheDir();
  auto drawing = diagram::cleanDrawings(
      chromium, mermaid, diagram::themeVariablesJson(palette), sources,
      timeoutSeconds.value_or(diagram::drawingDeadlineSeconds(sources)),
      diagram::DrawingCache(cacheDir.value_or("")));
  if (!drawing) return std::unexpected(base::wrap(drawing.error(), "draw mermaid diagrams"));

  std::vector<DrawingProblem> problems;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const diagram::CleanDrawing& d = (*drawing)[i];
    if (d.svg == nullptr) problems.push_back({blockLine(blocks[i]), sources[i], d.error});
  }
  if (!problems.empty()) {
    return std::unexpected(drawingError("mermaid diagram", "diagrams", std::move(problems)));
  }

  for (size_t i = 0; i < blocks.size(); ++i) {
    html::Node* svg = (*drawing)[i].svg;
    // No background of its own: the drawing's labels and lines are the
    // card's text colour and its boxes see-through tints, so that the
    // dark-mode stage, which gives the card its dark text colour, turns the
    // whole diagram with the page.
    std::string cardStyle =
        "text-align: center; margin: 1em 0; padding: 12px; color: " + palette.text;
    if (auto wide = diagram::scrollingWidth(base::parseNumber(html::getAttr(svg, "width")).value_or(0),
                                            (*drawing)[i].smallestLabel)) {
      keepReadable(svg, *wide);
      cardStyle += "; overflow-x: auto";
    }
    html::Node* section = html::newStyledElement(doc, "section", cardStyle);
    html::Node* placed = html::copySubtree(doc, svg);
    html::appendChild(section, placed);
    html::replaceNode(blocks[i], section);
    if (drawn != nullptr) drawn->push_back({placed, DrawingKind::kDiagram, false, sources[i]});
  }
  return {};
}

}  // namespace quillo::convert
