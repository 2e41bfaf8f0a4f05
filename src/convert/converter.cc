#include "convert/converter.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "convert/options_access.h"
#include "convert/pipeline.h"
#include "convert/stages.h"
#include "convert/warnings.h"
#include "html/article.h"
#include "markdown/containers.h"
#include "markdown/parse_budget.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

class Converter : public MarkdownConverter {
 public:
  explicit Converter(std::vector<std::string> themeOverrideDirs)
      : themes_(std::move(themeOverrideDirs)) {}

  std::expected<ConvertResult, base::Error> Convert(const ConvertInput& input) const override;

 private:
  // The article from the Markdown: cleaned of its byte-order mark and
  // control characters, its title taken (into result.Title) and its
  // level-one heading lines dropped, containers expanded when asked, then
  // rendered, with CJK spacing in its prose. Skipped Markdown extensions
  // become warnings.
  std::expected<html::Article, base::Error> renderArticle(const ConvertInput& input,
                                                          const theme::Theme& theme,
                                                          ConvertResult& result) const;

  theme::ThemeManager themes_;
  markdown::Renderer md_;
};

std::expected<html::Article, base::Error> Converter::renderArticle(const ConvertInput& input,
                                                                   const theme::Theme& theme,
                                                                   ConvertResult& result) const {
  if (auto fits = markdown::checkMarkupMemory(input.Markdown); !fits) {
    return std::unexpected(fits.error());
  }
  const std::string source =
      markdown::replaceControlCharacters(markdown::dropByteOrderMark(input.Markdown));
  if (size_t nuls = std::count(input.Markdown.begin(), input.Markdown.end(), '\0'); nuls > 0) {
    result.Warnings.push_back(nulBytesWarning(nuls));
  }
  result.Title = markdown::extractTitle(source);
  std::string markdown = markdown::stripH1(source);
  if (input.Options.Containers) markdown = markdown::preprocessContainers(theme, markdown);

  // Markup made from Markdown alone comes as the tree the parser would build
  // from its HTML; raw HTML comes as text, parsed when a stage needs it. The
  // stage-by-stage reference always starts from the text.
  std::vector<std::string> skippedExtensions;
  std::expected<std::variant<html::FragmentDoc, std::string>, base::Error> rendered;
  if (ConvertOptionsAccess::stageByStage(input.Options)) {
    rendered = md_.markdownToHTML(markdown, &skippedExtensions);
  } else {
    rendered = md_.markdownToTreeOrHTML(markdown, &skippedExtensions);
  }
  if (!rendered) return std::unexpected(rendered.error());
  for (const std::string& extension : skippedExtensions) {
    result.Warnings.push_back(markdownExtensionSkippedWarning(extension));
  }
  if (auto* tree = std::get_if<html::FragmentDoc>(&*rendered)) {
    return html::Article(std::move(*tree));
  }
  return html::Article(std::move(std::get<std::string>(*rendered)));
}

// Every failure is the failing step's own error, passed on unchanged, with
// no partial result.
std::expected<ConvertResult, base::Error> Converter::Convert(const ConvertInput& input) const {
  // The theme, loaded afresh for every conversion.
  auto theme = themes_.Load(input.ThemeName);
  if (!theme) return std::unexpected(theme.error());

  ConvertResult result;
  result.ThemeName = theme->Name;
  auto article = renderArticle(input, *theme, result);
  if (!article) return std::unexpected(article.error());

  const std::vector<Stage> stages = conversionStages(*theme, input.Options, result);
  const bool stageByStage = ConvertOptionsAccess::stageByStage(input.Options);
  if (auto done = runStages(*article, stages, stageByStage); !done) {
    return std::unexpected(done.error());
  }
  return result;
}

}  // namespace

std::unique_ptr<MarkdownConverter> NewConverter(std::vector<std::string> themeOverrideDirs) {
  return std::make_unique<Converter>(std::move(themeOverrideDirs));
}

}  // namespace quillo::convert
