#include "convert/stages.h"


#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/code_colors.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/options_access.h"
#include "convert/page_wrapper.h"
#include "convert/randomize.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"

namespace quillo::convert {
namespace {

using Done = std::expected<void, base::Error>;

const theme::Theme& themeOf(const Conversion& c) { return c.theme.theme; }

constexpr Stage kStages[] = {
    {"images", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.result.Images = processImages(doc);
       return {};
     }},
    {"bold punctuation", nullptr,
     [](html::FragmentDoc& doc, Conversion&) -> Done {
       fixCJKBoldPunctuation(doc);
       return {};
     }},
    {"lists", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       convertListsToSections(doc, themeOf(c));
       return {};
     }},
    // Notes from the Markdown are listed whether or not links are converted.
    {"footnotes", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       return convertLinksToFootnotes(doc, themeOf(c), c.options.Footnotes);
     }},
    {"theme css", [](const Conversion& c) { return c.theme.rules.has_value(); },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       return css::applyInlineStyles(doc, *c.theme.rules);
     }},
    {"wechat fixes", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       applyWeChatFixes(doc, themeOf(c));
       return {};
     }},
    {"dark mode",
     [](const Conversion& c) { return c.options.DarkMode && hasDarkPalette(themeOf(c)); },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       injectDarkmode(doc, themeOf(c));
       return {};
     }},
    {"code colours", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       fitCodeColors(doc, themeOf(c), c.options.DarkMode);
       return {};
     }},
    {"style variation",
     [](const Conversion& c) { return c.options.AntiFingerprint || themeOf(c).CSSRandomize; },
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       randomizeStyles(doc, c.random);
       return {};
     }},
    {"page", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.page = wrapInPage(doc, c.theme.pageStyle, themeOf(c), c.options.DarkMode);
       return {};
     }},
    {"aigc footer",
     [](const Conversion& c) {
       return themeOf(c).AIGCFooter ||
              (ConvertOptionsAccess::aigcFooterSet(c.options) && c.options.AIGCFooter);
     },
     [](html::FragmentDoc& doc, Conversion&) -> Done {
       appendAIGCFooter(doc);
       return {};
     }},
    {"digest", nullptr,
     [](html::FragmentDoc& doc, Conversion& c) -> Done {
       c.result.Digest =
           digestOfPlainText(digestText(html::fragmentRoot(doc), c.page), kDigestLimit);
       return {};
     }},
};

}  // namespace

std::span<const Stage> conversionStages() { return kStages; }

std::expected<void, base::Error> runStages(html::FragmentDoc& doc, Conversion& conversion) {
  for (const Stage& stage : kStages) {
    if (stage.wanted != nullptr && !stage.wanted(conversion)) continue;
    if (auto done = stage.run(doc, conversion); !done) return done;
  }
  return {};
}

}  // namespace quillo::convert
