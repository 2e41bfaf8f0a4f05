#include "convert/stages.h"

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/captions.h"
#include "convert/code_colors.h"
#include "convert/code_line_numbers.h"
#include "convert/code_window.h"
#include "convert/darkmode.h"
#include "convert/diagram_palette.h"
#include "convert/diagrams.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/formulas.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/page_wrapper.h"
#include "convert/pictures.h"
#include "convert/randomize.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"

namespace quillo::convert {
namespace {

using Done = std::expected<void, base::Error>;

const theme::Theme& themeOf(const Conversion& c) { return c.theme.theme; }

constexpr Stage kStages[] = {
    // First, so that every later stage sees the drawings as the rest of the
    // article: no theme rule or style variation reaches inside an SVG.
    {[](const Conversion& c) { return c.options.Formulas; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       FormulaLimits limits;
       limits.stop = c.stop;
       return drawFormulas(doc, c.drawings, c.result.Warnings, limits);
     }},
    {[](const Conversion& c) { return c.options.Diagrams; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       return drawDiagrams(doc, diagramPalette(themeOf(c)), c.result.Warnings, &c.drawings);
     }},
    // Before the images stage, so that pictures are listed and uploaded as
    // images. A picture cannot take the text colour or dark mode from the
    // page: it is drawn in the theme's colours, a formula see-through with a
    // halo of the page's colour, a diagram on the page's colour.
    {[](const Conversion& c) {
       return c.options.Pictures != PictureKinds::kNone && !c.drawings.empty();
     },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       PictureStyle style;
       style.textColor = themeOf(c).Color("text", "#333333");
       style.pageColor = themeOf(c).Color("background", "#ffffff");
       return drawingsAsPictures(doc, c.drawings, c.options.Pictures, style, &c.pictures);
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.result.Images = processImages(doc);
       return {};
     }},
    {[](const Conversion& c) { return c.options.Captions; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       addImageCaptions(doc, themeOf(c), c.pictures);
       return {};
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion&) -> Done {
       fixCJKBoldPunctuation(doc);
       return {};
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       convertListsToSections(doc, themeOf(c));
       return {};
     }},
    // Notes from the Markdown are listed whether or not links are converted.
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       return convertLinksToFootnotes(doc, themeOf(c), c.options.Footnotes);
     }},
    {[](const Conversion& c) { return c.theme.rules.has_value(); },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       return css::applyInlineStyles(doc, *c.theme.rules);
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       applyWeChatFixes(doc, themeOf(c));
       return {};
     }},
    {[](const Conversion& c) { return c.options.DarkMode && hasDarkPalette(themeOf(c)); },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       injectDarkmode(doc, themeOf(c));
       return {};
     }},
    // Before the code colours, which fit the gutter to each block as well.
    {[](const Conversion& c) { return c.options.LineNumbers || themeOf(c).CodeLineNumbers; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       numberCodeLines(doc, themeOf(c));
       return {};
     }},
    // After dark mode, so that a code token's dark-mode colour is its own.
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       if (!fitCodeColors(doc, themeOf(c), c.options.DarkMode, c.options.CodeTheme)) {
         const std::string& name =
             c.options.CodeTheme.empty() ? themeOf(c).CodeTheme : c.options.CodeTheme;
         c.result.Warnings.push_back("code theme not found: " + name);
       }
       return {};
     }},
    // After the code colours, so that the bar takes the block's own.
    {[](const Conversion& c) { return c.options.CodeWindow.value_or(themeOf(c).CodeWindow); },
     [](html::FragmentDoc& doc, Conversion&) -> Done {
       addCodeWindows(doc);
       return {};
     }},
    {[](const Conversion& c) { return c.options.AntiFingerprint || themeOf(c).CSSRandomize; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       randomizeStyles(doc, c.random);
       return {};
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.page = wrapInPage(doc, c.theme.pageStyle, themeOf(c), c.options.DarkMode);
       return {};
     }},
    {[](const Conversion& c) { return themeOf(c).AIGCFooter || c.options.AIGCFooter; },
     [](html::FragmentDoc& doc, Conversion&) -> Done {
       appendAIGCFooter(doc);
       return {};
     }},
    {nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.result.Digest =
           digestOfPlainText(digestText(html::fragmentRoot(doc), c.page), kDigestLimit);
       return {};
     }},
};

}  // namespace

std::expected<void, base::Error> runStages(html::FragmentDoc& doc, Conversion& conversion) {
  for (const Stage& stage : kStages) {
    if (stage.wanted != nullptr && !stage.wanted(conversion)) continue;
    if (auto done = stage.run(doc, conversion); !done) return done;
  }
  return {};
}

}  // namespace quillo::convert
