#include "diagram/clean_drawings.h"

#include "diagram/draw.h"
#include "diagram/svg_cleaner.h"

namespace quillo::diagram {
namespace {

// The kept drawing as a tree of its own: one `svg` element and nothing
// else, or nothing when the entry is damaged.
bool readKept(const CachedDrawing& kept, CleanDrawing& out) {
  auto doc = html::newFragmentDoc(kept.svg);
  if (!doc) return false;
  html::Node* only = doc->root()->firstChild();
  if (only == nullptr || only->nextSibling() != nullptr || !only->isElement() ||
      only->ns != "svg" || only->data != "svg") {
    return false;
  }
  out.doc = std::move(*doc);
  out.svg = only;
  out.smallestLabel = kept.smallestLabel;
  return true;
}

}  // namespace

std::expected<std::vector<CleanDrawing>, base::Error> cleanDrawings(
    const std::string& chromium, const std::string& mermaidPath, std::string_view themeVariables,
    const std::vector<std::string>& sources, int timeoutSeconds, const DrawingCache& cache) {
  const std::string context = drawingContext(mermaidPath, themeVariables);
  std::vector<CleanDrawing> out(sources.size());
  std::vector<std::string> keys;
  std::vector<size_t> missing;
  for (size_t i = 0; i < sources.size(); ++i) {
    keys.push_back(drawingKey(context, sources[i]));
    auto kept = cache.find(keys[i]);
    if (!kept || !readKept(*kept, out[i])) missing.push_back(i);
  }
  if (missing.empty()) return out;

  std::vector<std::string> toDraw;
  for (size_t i : missing) toDraw.push_back(sources[i]);
  auto drawn = drawMermaid(chromium, mermaidPath, themeVariables, toDraw, timeoutSeconds);
  if (!drawn) return std::unexpected(drawn.error());
  for (size_t j = 0; j < missing.size(); ++j) {
    const Drawing& d = drawn->drawings[j];
    CleanDrawing& slot = out[missing[j]];
    if (d.svg == nullptr) {
      slot.error = d.error;
      continue;
    }
    cleanSvg(d.svg);
    CachedDrawing kept{"", d.smallestLabel};
    // Placed as it will be read from the cache, so that a drawing looks the
    // same fresh or kept; one that does not read back is placed, not kept.
    if (html::renderNode(d.svg, kept.svg) && readKept(kept, slot)) {
      cache.store(keys[missing[j]], kept);
    } else {
      slot.svg = html::copySubtree(slot.doc, d.svg);
      slot.smallestLabel = d.smallestLabel;
    }
  }
  cache.trim();
  return out;
}

}  // namespace quillo::diagram
