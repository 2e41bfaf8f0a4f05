/*
 * Converts Markdown to a ConvertResult with every stage working on HTML text. The source is
 * cleaned, its title taken and its containers expanded, and the renderer's HTML then goes into a
 * TextRun, which parses, edits and re-renders it once per stage. Stages run in a fixed order, some
 * only when an option or the theme asks for them, and the first error ends the conversion. The
 * page wrapper, the AIGC footer and the digest are built on the final text, and readsBack records
 * whether any stage wrote a tree its own text would not parse back to.
 */
#include "text_conversion.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/code_colors.h"
#include "convert/code_window.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/randomize.h"
#include "convert/warnings.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"
#include "markdown/containers.h"
#include "markdown/source_preparation.h"
#include "reparse.h"

namespace quillo::convert::testing {
namespace {

// Carries the HTML text from one stage to the next, together with a flag that turns false for good
// once any step's written text fails to read back as the tree it came from.
class TextRun {
 public:
  explicit TextRun(std::string html) : html_(std::move(html)) {}

  // Parses the text, runs `edit` on the tree and writes it back.
  template <class Edit>
  std::expected<void, base::Error> step(Edit&& edit) {
    auto doc = html::newFragmentDoc(html_);
    if (!doc) return std::unexpected(doc.error());
    // Edits returning void cannot fail; the others return an expected whose error ends the step
    // with html_ still holding the previous stage's text.
    if constexpr (std::is_void_v<std::invoke_result_t<Edit, html::FragmentDoc&>>) {
      edit(*doc);
    } else {
      if (auto done = edit(*doc); !done) return std::unexpected(done.error());
    }
    auto written = html::renderFragment(*doc);
    if (!written) return std::unexpected(written.error());
    // A mismatch only clears the flag; the written text still replaces html_, so later stages work
    // on what a parser would read.
    if (!html::readsBack(html::fragmentRoot(*doc), *written)) readsBack_ = false;
    html_ = std::move(*written);
    return {};
  }

  const std::string& html() const { return html_; }
  bool readsBack() const { return readsBack_; }

 private:
  std::string html_;
  bool readsBack_ = true;
};

// The page's opening tag and closing tag around the text, as the page was
// once added: an empty article or an empty style leaves the text as it is.
std::string wrapTextInPage(const std::string& html, const LoadedTheme& theme, bool darkMode) {
  // With no page style or no article, the text comes back unwrapped, with no section and no
  // dark-mode attributes.
  if (theme.pageStyle.empty() || html.empty()) return html;
  html::FragmentDoc doc;
  html::Node* section = html::newStyledElement(doc, "section", theme.pageStyle);
  const theme::Palette* dark = theme.theme.Darkmode();
  // The dark-mode colours are set only when dark mode is asked for and the theme has a dark
  // palette; a palette key that is missing or empty falls back to the fixed colour given here.
  if (darkMode && dark != nullptr) {
    auto text = [&](std::string_view key, std::string_view fallback) {
      const std::string* value = theme::paletteText(*dark, key);
      return std::string(value != nullptr && !value->empty() ? std::string_view(*value) : fallback);
    };
    html::setAttr(section, "data-darkmode-bgcolor", text("background", "#191919"));
    html::setAttr(section, "data-darkmode-color", text("text", "#c8c8c8"));
  }
  std::string open;
  // If the section cannot be rendered, the article is returned without its page.
  if (!html::renderNode(section, open)) return html;
  // The empty section renders as its opening tag followed by "</section>"; cutting those ten
  // closing characters leaves only the opening tag, so the article is spliced in as text without
  // being parsed again.
  open.resize(open.size() - std::string_view("</section>").size());
  return open + html + "</section>";
}

}  // namespace

std::expected<TextConversion, base::Error> convertThroughText(const markdown::Renderer& renderer,
                                                              const LoadedTheme& theme,
                                                              const ConvertInput& input,
                                                              std::mt19937_64& random) {
  TextConversion out;
  ConvertResult& result = out.result;
  const theme::Theme& t = theme.theme;
  const ConvertOptions& options = input.Options;
  result.ThemeName = t.Name;
  const std::string source =
      markdown::replaceControlCharacters(markdown::dropByteOrderMark(input.Markdown));
  // NUL bytes are counted in the raw input, not in the cleaned source, so the warning reports
  // every one the writer sent.
  if (size_t nuls = std::count(input.Markdown.begin(), input.Markdown.end(), '\0'); nuls > 0) {
    result.Warnings.push_back(nulBytesWarning(nuls));
  }
  // The title is read from the cleaned source before stripH1 removes the heading from the Markdown
  // that gets rendered.
  result.Title = markdown::extractTitle(source);
  std::string markdown = markdown::stripH1(source);
  // The container colours are computed whether or not containers are expanded, because the
  // renderer is given them either way.
  const markdown::ContainerColors containers = markdown::containerColors(t);
  if (options.Containers) markdown = markdown::preprocessContainers(containers, markdown);
  std::vector<std::string> skipped;
  auto rendered = renderer.markdownToHTML(markdown, &skipped, {false, false, containers});
  if (!rendered) return std::unexpected(rendered.error());
  for (const std::string& extension : skipped) {
    result.Warnings.push_back(markdownExtensionSkippedWarning(extension));
  }
  // A theme whose CSS failed to parse only adds a warning; the inline-style step below is then
  // skipped.
  if (!theme.rules) result.Warnings.push_back(themeCSSParseWarning(theme.rules.error()));

  TextRun run(std::move(*rendered));
  // Each step sees the text the step before it wrote, and the first failing step's error is
  // returned at once.
  auto steps = [&]() -> std::expected<void, base::Error> {
    if (auto s = run.step([&](html::FragmentDoc& d) { result.Images = processImages(d); }); !s) {
      return s;
    }
    if (auto s = run.step([](html::FragmentDoc& d) { fixCJKBoldPunctuation(d); }); !s) return s;
    if (auto s = run.step([&](html::FragmentDoc& d) { convertListsToSections(d, t); }); !s) {
      return s;
    }
    if (auto s = run.step(
            [&](html::FragmentDoc& d) { return convertLinksToFootnotes(d, t, options.Footnotes); });
        !s) {
      return s;
    }
    if (theme.rules) {
      if (auto s = run.step(
              [&](html::FragmentDoc& d) { return css::applyInlineStyles(d, *theme.rules); });
          !s) {
        return s;
      }
    }
    if (auto s = run.step([&](html::FragmentDoc& d) { applyWeChatFixes(d, t); }); !s) return s;
    if (options.DarkMode && hasDarkPalette(t)) {
      if (auto s = run.step([&](html::FragmentDoc& d) { injectDarkmode(d, t); }); !s) return s;
    }
    if (auto s = run.step([&](html::FragmentDoc& d) { fitCodeColors(d, t, options.DarkMode); });
        !s) {
      return s;
    }
    // A CodeWindow option that is set overrides the theme; when it is unset, the theme's own
    // CodeWindow setting decides.
    if (options.CodeWindow.value_or(t.CodeWindow)) {
      if (auto s = run.step([](html::FragmentDoc& d) { addCodeWindows(d); }); !s) return s;
    }
    // The random generator is used only here, and only when the option or the theme asks for style
    // variation.
    if (options.AntiFingerprint || t.CSSRandomize) {
      if (auto s = run.step([&](html::FragmentDoc& d) { randomizeStyles(d, random); }); !s) {
        return s;
      }
    }
    return {};
  };
  if (auto done = steps(); !done) return std::unexpected(done.error());

  const std::string footer =
      "<p style=\"" + std::string(kAIGCFooterStyle) + "\">" + std::string(kAIGCFooterText) + "</p>";
  const bool wantsFooter =
      t.AIGCFooter || options.AIGCFooter;
  std::string article = run.html();
  // The page wraps the article before the footer is added, so a footer ends up after the closing
  // section tag and outside the page.
  result.HTML = wrapTextInPage(article, theme, options.DarkMode);
  if (wantsFooter) {
    article += "\n" + footer;
    result.HTML += "\n" + footer;
  }
  // The digest of the article with its footer, the page left out.
  auto doc = html::newFragmentDoc(article);
  // If the article cannot be parsed, the digest is that of an empty string.
  result.Digest =
      digestOfPlainText(doc ? digestText(html::fragmentRoot(*doc)) : std::string(), kDigestLimit);
  // A failed parse for the digest also counts as not reading back.
  out.readsBack = run.readsBack() && doc.has_value();
  return out;
}

}  // namespace quillo::convert::testing
