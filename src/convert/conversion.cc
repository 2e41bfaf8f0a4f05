/*
 * Converts one Markdown article into HTML by way of a single fragment tree. convertArticle checks
 * the input's size first, then prepares the source: it drops the byte-order mark, replaces control
 * characters, takes the title, strips the level-one heading and expands containers. It then
 * renders the tree, runs every stage over it, and writes the HTML once. Warnings collect in the
 * result along the way. Drawing errors are renumbered from rendered-text lines to file lines.
 */
#include "convert/conversion.h"

#include <algorithm>
#include <utility>

#include "convert/drawing_error.h"
#include "convert/stages.h"
#include "convert/warnings.h"
#include "markdown/containers.h"
#include "markdown/parse_budget.h"
#include "markdown/source_preparation.h"

namespace quillo::convert {

namespace {

// A drawing failure counts lines in the text the renderer read; the writer
// counts them in the file: the front matter and the title line come back.
base::Error inArticleLines(const base::Error& err, int firstLine, std::optional<size_t> titleLine) {
  // Any error that is not a drawing failure is returned unchanged.
  const auto* drawing = err.find<DrawingError>();
  if (drawing == nullptr) return err;
  std::vector<DrawingProblem> problems = drawing->Problems();
  for (DrawingProblem& problem : problems) {
    if (titleLine && static_cast<size_t>(problem.line) > *titleLine) ++problem.line;
    problem.line += firstLine - 1;
  }
  bool formulas = drawing->Kind() == "formulas";
  return drawingError(formulas ? "formula" : "mermaid diagram", drawing->Kind(),
                      std::move(problems));
}

}  // namespace

std::expected<ConvertResult, base::Error> convertArticle(const markdown::Renderer& renderer,
                                                         const LoadedTheme& theme,
                                                         const ConvertInput& input,
                                                         std::mt19937_64& random) {
  // The memory check runs on the raw input, before any copy of it is made.
  if (auto fits = markdown::checkMarkupMemory(input.Markdown); !fits) {
    return std::unexpected(fits.error());
  }
  ConvertResult result;
  result.ThemeName = theme.theme.Name;
  const std::string source =
      markdown::replaceControlCharacters(markdown::dropByteOrderMark(input.Markdown));
  // NUL bytes are counted in the raw input, since the prepared source no longer has them.
  if (size_t nuls = std::count(input.Markdown.begin(), input.Markdown.end(), '\0'); nuls > 0) {
    result.Warnings.push_back(nulBytesWarning(nuls));
  }
  // The title is read before stripH1 removes its heading, and titleLineIndex later reads the same
  // prepared source.
  result.Title = markdown::extractTitle(source);
  std::string markdown = markdown::stripH1(source);
  const markdown::ContainerColors containers = markdown::containerColors(theme.theme);
  if (input.Options.Containers) markdown = markdown::preprocessContainers(containers, markdown);

  std::vector<std::string> skippedExtensions;
  // The container colours go to the renderer even when the Containers option is off.
  markdown::ArticleFeatures features{input.Options.Formulas, input.Options.Diagrams, containers};
  auto doc = renderer.markdownToFragment(markdown, &skippedExtensions, nullptr, features);
  if (!doc) return std::unexpected(doc.error());
  for (const std::string& extension : skippedExtensions) {
    result.Warnings.push_back(markdownExtensionSkippedWarning(extension));
  }
  // A theme stylesheet that failed to parse only warns here, so the conversion goes on.
  if (!theme.rules) result.Warnings.push_back(themeCSSParseWarning(theme.rules.error()));

  Conversion conversion{theme, input.Options, random, result};
  conversion.stop = input.Stop;
  if (auto done = runStages(*doc, conversion); !done) {
    return std::unexpected(
        inArticleLines(done.error(), input.FirstLine, markdown::titleLineIndex(source)));
  }
  // Rendering happens only after every stage has succeeded, so no partial HTML is ever returned.
  auto html = html::renderFragment(*doc);
  if (!html) return std::unexpected(html.error());
  result.HTML = std::move(*html);
  return result;
}

}  // namespace quillo::convert
