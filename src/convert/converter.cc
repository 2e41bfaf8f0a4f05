#include "convert/converter.h"

#include <optional>
#include <utility>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/digest.h"
#include "convert/html_stages.h"
#include "convert/images.h"
#include "convert/options_access.h"
#include "convert/page_wrapper.h"
#include "convert/randomize.h"
#include "convert/warnings.h"
#include "html/fragment.h"
#include "markdown/containers.h"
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
  theme::ThemeManager themes_;
  markdown::Renderer md_;
};

// The steps run in a fixed order; every failure is the failing step's own
// error, passed on unchanged.
std::expected<ConvertResult, base::Error> Converter::Convert(const ConvertInput& input) const {
  const ConvertOptions& options = input.Options;

  // 1. The theme, loaded afresh for every conversion.
  auto loaded = themes_.Load(input.ThemeName);
  if (!loaded) return std::unexpected(loaded.error());
  const theme::Theme& theme = *loaded;

  ConvertResult result;
  // 2-4. Source preparation: the input cleaned of its byte-order mark and
  //      control characters, title, heading lines, containers.
  const std::string source =
      markdown::replaceControlCharacters(markdown::dropByteOrderMark(input.Markdown));
  result.Title = markdown::extractTitle(source);
  std::string markdown = markdown::stripH1(source);
  if (options.Containers) markdown = markdown::preprocessContainers(theme, markdown);

  // 5-6. Rendering, with CJK spacing in the prose of the parsed Markdown.
  std::vector<std::string> skippedExtensions;
  auto rendered = md_.markdownToHTML(markdown, &skippedExtensions);
  if (!rendered) return std::unexpected(rendered.error());
  for (const std::string& extension : skippedExtensions) {
    result.Warnings.push_back(markdownExtensionSkippedWarning(extension));
  }
  std::string html = std::move(*rendered);

  // 7. Images: styled, and their sources listed in result.Images. As in
  //    processImages(html): HTML that does not parse or write stays as it is.
  //    `tree` keeps the parsed tree while parsing `html` would give it again.
  std::optional<html::FragmentDoc> tree;
  if (auto doc = html::newFragmentDoc(html)) {
    result.Images = processImages(*doc);
    if (auto written = html::renderFragment(*doc)) {
      html = std::move(*written);
      if (!mayReparseDifferently(html::fragmentRoot(*doc))) tree = std::move(*doc);
    }
  }

  // 8. CJK punctuation moved out of bold text. Most articles have none to
  //    move; then the text is unchanged and the tree still stands for it.
  std::string bolded = fixCJKBoldPunctuation(html);
  if (bolded != html) tree.reset();
  html = std::move(bolded);

  // 9. Lists rebuilt as sections. Steps 9 to 13 all work on a node tree, so
  //    they share one parsed tree, written out once (runTreeStages): the
  //    image stage's tree when it still stands for the text and the parser
  //    would take that text, else a fresh parse of it.
  TreeStageOptions treeStages{.footnotes = options.Footnotes, .darkMode = options.DarkMode};
  std::optional<std::string> plainText;  // of the stages' result, when known
  if (tree && html::checkFragmentInput(html)) {
    auto staged = runTreeStages(std::move(*tree), theme, treeStages, result.Warnings);
    if (!staged) return std::unexpected(staged.error());
    html = std::move(staged->html);
    plainText = std::move(staged->plainText);
  } else {
    auto staged = runTreeStages(html, theme, treeStages, result.Warnings);
    if (!staged) return std::unexpected(staged.error());
    html = std::move(*staged);
  }

  // 10. Links to numbered references.
  //     Run above with the lists when options.Footnotes is set.

  // 11. Theme CSS inlined. A style sheet that does not parse is a warning,
  //     themeCSSParseWarning(err), and the HTML goes on unstyled.
  //     Run above with the lists.

  // 12. WeChat compatibility fixes. Run above with the lists.

  // 13. Dark-mode colour attributes.
  //     Run above with the lists when options.DarkMode is set.

  // 14. Style variation.
  if (options.AntiFingerprint || theme.CSSRandomize) {
    html = randomizeCSS(html);
    plainText.reset();
  }

  // The theme's page (background, colour, font) around the article. The
  // page adds no text; the digest is still taken without it, so that no
  // markup in the article can make the wrapper's tags count as text.
  std::string page = wrapInPage(html, theme, options.DarkMode);

  // 15. The AIGC footer, after every styling step so that it stays unstyled.
  if (theme.AIGCFooter || (ConvertOptionsAccess::aigcFooterSet(options) && options.AIGCFooter)) {
    html = appendAIGCFooter(html);
    page = appendAIGCFooter(page);
    plainText.reset();
  }

  // 16. The digest of the final HTML, footer included.
  //     The text of the tree the stages wrote out is the final HTML's
  //     text when no text step came after them.
  //     Reference markers and the reference block (links and notes) are
  //     left out of it.
  if (!plainText) {
    plainText = htmlToTextWithoutReferences(html);
  }
  result.Digest = digestOfPlainText(std::move(*plainText), kDigestLimit);
  result.HTML = std::move(page);
  result.ThemeName = theme.Name;
  return result;
}

}  // namespace

std::unique_ptr<MarkdownConverter> NewConverter(std::vector<std::string> themeOverrideDirs) {
  return std::make_unique<Converter>(std::move(themeOverrideDirs));
}

}  // namespace quillo::convert
