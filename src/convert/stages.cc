#include "convert/stages.h"

#include <string>
#include <utility>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/captions.h"
#include "convert/code_colors.h"
#include "convert/code_line_numbers.h"
#include "convert/css_inline.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/options_access.h"
#include "convert/page_wrapper.h"
#include "convert/randomize.h"
#include "convert/warnings.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"

namespace quillo::convert {
namespace {

// Stages that cannot fail.
EditTree always(std::function<void(html::FragmentDoc&)> edit) {
  return [edit = std::move(edit)](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
    edit(doc);
    return {};
  };
}

std::string codeThemeWarning(const ConvertOptions& options, const theme::Theme& theme) {
  return "code theme not found: " +
         (options.CodeTheme.empty() ? theme.CodeTheme : options.CodeTheme);
}

bool wantsFooter(const theme::Theme& theme, const ConvertOptions& options) {
  return theme.AIGCFooter || (ConvertOptionsAccess::aigcFooterSet(options) && options.AIGCFooter);
}

}  // namespace

std::vector<Stage> conversionStages(const theme::Theme& theme, const ConvertOptions& options,
                                    ConvertResult& result) {
  std::vector<Stage> stages;

  // HTML that does not parse or write keeps its images as they are.
  stages.push_back(
      {.name = "images",
       .work = always([&](html::FragmentDoc& doc) { result.Images = processImages(doc); }),
       .lenient = true});
  if (options.Captions) {
    stages.push_back({.name = "captions", .work = always([&](html::FragmentDoc& doc) {
                                            addImageCaptions(doc, theme);
                                          })});
  }
  stages.push_back({.name = "bold punctuation", .work = EditText(fixCJKBoldPunctuation)});
  stages.push_back({.name = "lists", .work = always([&](html::FragmentDoc& doc) {
                                       convertListsToSections(doc, theme);
                                     })});
  // Notes from the Markdown are listed whether or not links are converted.
  stages.push_back({.name = "footnotes", .work = EditTree([&](html::FragmentDoc& doc) {
                                           return convertLinksToFootnotes(doc, theme,
                                                                          options.Footnotes);
                                         })});
  if (auto rules = inlineCSSRules(theme)) {
    stages.push_back({.name = "theme css",
                      .work = EditTree([&, rules = std::move(*rules)](html::FragmentDoc& doc) {
                        return css::applyInlineStyles(doc, rules);
                      })});
  } else {
    // The article goes on without the theme's styles.
    result.Warnings.push_back(themeCSSParseWarning(rules.error()));
  }
  stages.push_back({.name = "wechat fixes",
                    .work = always([&](html::FragmentDoc& doc) { applyWeChatFixes(doc, theme); })});
  if (options.DarkMode && hasDarkPalette(theme)) {
    stages.push_back({.name = "dark mode",
                      .work = always([&](html::FragmentDoc& doc) { injectDarkmode(doc, theme); })});
  }
  // Before the code colours, which fit the gutter to each block as well.
  if (options.LineNumbers || theme.CodeLineNumbers) {
    stages.push_back({.name = "line numbers",
                      .work = always([&](html::FragmentDoc& doc) { numberCodeLines(doc, theme); }),
                      .leavesText = [](std::string_view html) { return !mayHoldPre(html); }});
  }
  // Last of the tree stages, so that a code token's dark-mode colour is its
  // own. An article without code blocks is left unparsed.
  stages.push_back({.name = "code colours",
                    .work = always([&](html::FragmentDoc& doc) {
                      if (!fitCodeColors(doc, theme, options.DarkMode, options.CodeTheme)) {
                        result.Warnings.push_back(codeThemeWarning(options, theme));
                      }
                    }),
                    .leavesText = [](std::string_view html) { return !mayHoldPre(html); }});
  if (options.AntiFingerprint || theme.CSSRandomize) {
    stages.push_back({.name = "style variation",
                      .work = EditText([&](std::string_view html) {
                        std::mt19937_64* random = ConvertOptionsAccess::random(options);
                        return randomizeCSS(html, random != nullptr ? *random : processRandom());
                      })});
  }
  // The page adds no text. The digest is still taken from the article
  // without it, so that no markup in the article can make the page's tags
  // count as text.
  stages.push_back({.name = "page", .work = ReadText([&](std::string_view html) {
                                      result.HTML = wrapInPage(html, theme, options.DarkMode);
                                    })});
  // After every styling step, so that the footer stays unstyled; it ends
  // the page as well as the article.
  if (wantsFooter(theme, options)) {
    stages.push_back({.name = "aigc footer", .work = EditText([&](std::string_view html) {
                                               result.HTML = appendAIGCFooter(result.HTML);
                                               return appendAIGCFooter(html);
                                             })});
  }
  // Reference markers and the reference block say nothing about the
  // article: the digest leaves them out. HTML the parser refuses has none.
  stages.push_back({.name = "digest", .work = ReadTree([&](const html::FragmentDoc* doc) {
                                        std::string text;
                                        if (doc != nullptr)
                                          text = textWithoutReferences(html::fragmentRoot(*doc));
                                        result.Digest =
                                            digestOfPlainText(std::move(text), kDigestLimit);
                                      })});
  return stages;
}

}  // namespace quillo::convert
