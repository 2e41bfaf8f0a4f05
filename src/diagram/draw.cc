/*
 * Draws Mermaid sources by writing a self-contained page into a scratch folder, having Chromium
 * dump the page's DOM once its scripts finish, and parsing that dump. readDrawings then turns the
 * #results element the page script fills into one Drawing per source, matched by each child div's
 * data-index. Each Drawing's svg pointer refers into the parsed document that is returned beside
 * it, so the two travel together.
 */
#include "diagram/draw.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/file.h"
#include "base/number.h"
#include "base/scratch_dir.h"
#include "diagram/chromium.h"
#include "diagram/page.h"

namespace quillo::diagram {
namespace {

// The share of a deadline every launch gets; each line of source then adds kMillisecondsPerLine,
// summed over all sources and truncated to whole seconds.
constexpr int kBaseSeconds = 60;
constexpr int kMillisecondsPerLine = 20;

// Searches the whole document, not only the root's children, and takes the first div whose id is
// results.
html::Node* findResults(const html::FragmentDoc& doc) {
  for (html::Node* n = doc.root(); n != nullptr; n = html::nextInSubtree(n, doc.root())) {
    if (n->isElement("div") && html::getAttr(n, "id") == "results") return n;
  }
  return nullptr;
}

// Only direct children count; an svg nested deeper is not found.
html::Node* firstSvg(const html::Node* parent) {
  for (html::Node* c = parent->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->isElement() && c->ns == "svg" && c->data == "svg") return c;
  }
  return nullptr;
}

std::expected<std::vector<Drawing>, base::Error> readDrawings(const html::FragmentDoc& doc,
                                                              size_t count) {
  const html::Node* results = findResults(doc);
  // The page sets data-done as its very last step, so its absence means the script never reached
  // the end, whatever else the dump holds.
  if (results == nullptr || !html::hasAttr(results, "data-done")) {
    return std::unexpected(base::newError("the diagram page did not finish"));
  }
  if (html::hasAttr(results, "data-failed")) {
    return std::unexpected(base::newError("mermaid could not run: " +
                                          std::string(html::getAttr(results, "data-failed"))));
  }
  std::vector<Drawing> drawings(count);
  std::vector<bool> seen(count, false);
  for (html::Node* c = results->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (!c->isElement("div")) continue;
    std::string_view index = html::getAttr(c, "data-index");
    size_t i = 0;
    auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), i);
    // A div whose index is not a plain decimal within range is skipped; its source is then
    // reported missing below unless another div carries that index.
    if (ec != std::errc() || end != index.data() + index.size() || i >= count) continue;
    seen[i] = true;
    if (html::hasAttr(c, "data-error")) {
      drawings[i].error = std::string(html::getAttr(c, "data-error"));
      if (drawings[i].error.empty()) drawings[i].error = "mermaid could not draw this diagram";
    } else if (html::Node* svg = firstSvg(c); svg != nullptr) {
      drawings[i].svg = svg;
      // A missing or unreadable label size leaves 0, meaning unknown.
      drawings[i].smallestLabel = base::parseNumber(html::getAttr(c, "data-smallest-label")).value_or(0);
    } else {
      drawings[i].error = "mermaid drew nothing";
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (!seen[i]) {
      // Diagrams are numbered from one in this message.
      return std::unexpected(
          base::errorf("the diagram page holds no result for diagram %zu", i + 1));
    }
  }
  return drawings;
}

}  // namespace

// Each source counts its newlines plus one, so "a\nb" is two lines. 2,000 lines in all add 40,000
// ms, that is 40 s, for 100 s; 49 lines add 980 ms, which truncates to nothing, leaving 60 s.
int drawingDeadlineSeconds(const std::vector<std::string>& sources) {
  size_t lines = 0;
  for (const std::string& s : sources) lines += std::count(s.begin(), s.end(), '\n') + 1;
  return kBaseSeconds + static_cast<int>(lines * kMillisecondsPerLine / 1000);
}

std::expected<DrawnDiagrams, base::Error> drawMermaid(const std::string& chromium,
                                                      const std::string& mermaidPath,
                                                      std::string_view themeVariables,
                                                      const std::vector<std::string>& sources,
                                                      int timeoutSeconds) {
  base::ScratchDir scratch("quillo-diagrams");
  if (scratch.path().empty()) {
    return std::unexpected(base::wrap(scratch.error(), "create the diagram page's folder"));
  }
  const std::string pagePath = scratch.path() + "/diagrams.html";
  const std::string domPath = scratch.path() + "/dom.html";
  // Written readable by the owner only; the page is built anew each run, so it carries a fresh
  // nonce.
  if (auto written = base::replaceFile(pagePath, diagramPage(sources, mermaidPath, themeVariables), 0600);
      !written) {
    return std::unexpected(written.error());
  }
  // How long the page may take in the browser's virtual clock: timers fire
  // at once when nothing else runs, so this only bounds a page that keeps
  // scheduling work; the real deadline is the same. No host name resolves,
  // should anything slip past the page's policy.
  const std::vector<std::string> args = {
      "--virtual-time-budget=" + std::to_string(timeoutSeconds * 1000),
      "--host-resolver-rules=MAP * ~NOTFOUND", "--dump-dom", fileUrl(pagePath)};
  // Standard output, the dumped DOM, goes to domPath, which is read back only after the browser
  // has exited successfully.
  if (auto ran = runChromium(chromium, args, domPath, timeoutSeconds); !ran) {
    return std::unexpected(ran.error());
  }
  auto dom = base::readFile(domPath);
  if (!dom) return std::unexpected(dom.error());
  auto doc = html::newFragmentDoc(*dom);
  if (!doc) return std::unexpected(doc.error());
  auto drawings = readDrawings(*doc, sources.size());
  if (!drawings) return std::unexpected(drawings.error());
  return DrawnDiagrams{std::move(*doc), std::move(*drawings)};
}

}  // namespace quillo::diagram
