// The run of HTML stages that work on a node tree between the two text steps
// of a conversion: lists, links to footnotes, theme CSS, WeChat fixes, dark
// mode and code colours. They share one parsed tree, which is written out once at the
// end, instead of each stage parsing and writing the article again.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

struct TreeStageOptions {
  bool footnotes = false;  // links converted by convertLinksToFootnotes (notes always are)
  bool darkMode = false;   // injectDarkmode
};

// Runs, in order: convertListsToSections; convertLinksToFootnotes when asked;
// the theme's rules through applyInlineStyles, or, when the theme's
// stylesheet does not parse, the warning "theme css parse: <error>" appended
// to `warnings` and no inlining; applyWeChatFixes; injectDarkmode when asked;
// fitCodeColors.
//
// The result is byte for byte what running each stage's text form in turn
// gives. Where a tree would not survive being written and read again
// unchanged (content that the HTML parser rebuilds differently, such as a
// `plaintext` element or an HTML element inside SVG, or a palette colour
// holding a NUL byte or invalid UTF-8), the run falls back to writing and
// reading the tree around every remaining stage, as the text forms do.
std::expected<std::string, base::Error> runTreeStages(std::string_view html,
                                                      const theme::Theme& theme,
                                                      const TreeStageOptions& options,
                                                      std::vector<std::string>& warnings);

// The result of the run on a tree the caller already holds.
struct StagedArticle {
  std::string html;
  // The plain text of `html` (htmlToPlainText, or htmlToTextWithoutReferences
  // when the footnote stage ran), when the final tree is what parsing `html`
  // would give, so that nobody needs to parse it for that.
  std::optional<std::string> plainText;
};

// The same run on `doc`, the tree that parsing the stages' input text gives.
// The caller must have made sure that this text parses without refusal into
// exactly `doc` (mayReparseDifferently false for the tree it was written
// from); the result is then what the text form gives for that text.
std::expected<StagedArticle, base::Error> runTreeStages(html::FragmentDoc doc,
                                                        const theme::Theme& theme,
                                                        const TreeStageOptions& options,
                                                        std::vector<std::string>& warnings);

// True when writing the tree and parsing the text again may not give the same
// tree back: a `plaintext` element (its end tag does not end it), a `form`
// inside a `form` (the parser drops the inner one), or an HTML element whose
// parent is SVG or MathML content that is not an integration point (the
// parser would move it out).
bool mayReparseDifferently(const html::Node* root);

}  // namespace quillo::convert
