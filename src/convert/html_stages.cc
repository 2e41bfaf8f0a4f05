#include "convert/html_stages.h"

#include <functional>
#include <optional>

#include "base/utf8.h"
#include "convert/code_colors.h"
#include "convert/css_inline.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/lists.h"
#include "convert/warnings.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"

namespace quillo::convert {

namespace {

bool isHtmlIntegrationPoint(const html::Node* n) {
  if (n->ns == "svg") {
    return n->data == "foreignObject" || n->data == "desc" || n->data == "title";
  }
  if (n->ns == "math") {
    if (n->data == "mi" || n->data == "mo" || n->data == "mn" || n->data == "ms" ||
        n->data == "mtext") {
      return true;
    }
    if (n->data == "annotation-xml") {
      std::string encoding(html::getAttr(n, "encoding"));
      for (char& c : encoding) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return encoding == "text/html" || encoding == "application/xhtml+xml";
    }
  }
  return false;
}

// Palette texts go into attributes as they are. The parser would turn a NUL
// byte or invalid UTF-8 into U+FFFD when reading the article back, so a
// theme holding such a colour is run stage by stage, as the text forms do.
bool paletteReadsBackUnchanged(const theme::Palette* palette) {
  if (palette == nullptr) return true;
  for (const auto& [key, value] : *palette) {
    const std::string* text = value.asText();
    if (text != nullptr && (text->find('\0') != std::string::npos || !base::isValidUtf8(*text))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool mayReparseDifferently(const html::Node* root) {
  if (root == nullptr) return false;
  size_t openForms = 0;  // HTML form elements among the ancestors of `n`
  const html::Node* n = root->firstChild();
  while (n != nullptr) {
    if (n->isElement() && n->ns.empty()) {
      if (n->data == "plaintext") return true;
      if (n->data == "form" && openForms > 0) return true;
      const html::Node* parent = n->parent();
      if (parent != root && !parent->ns.empty() && !isHtmlIntegrationPoint(parent)) return true;
    }
    if (n->firstChild() != nullptr) {
      if (n->isElement("form")) ++openForms;
      n = n->firstChild();
      continue;
    }
    while (n != root && n->nextSibling() == nullptr) {
      n = n->parent();
      if (n->isElement("form")) --openForms;
    }
    if (n == root) break;
    n = n->nextSibling();
  }
  return false;
}

namespace {

// The stages on `doc` when one is given (parsed from `text`), else on the
// parse of `text`. The plain text is worked out only when asked for.
std::expected<StagedArticle, base::Error> runStages(std::optional<html::FragmentDoc> doc,
                                                    std::string text, const theme::Theme& theme,
                                                    const TreeStageOptions& options,
                                                    std::vector<std::string>& warnings,
                                                    bool wantPlainText) {
  // Which stages run depends only on the options and the theme.
  std::vector<css::CssRule> rules;
  bool inlineCss = false;
  if (auto parsed = inlineCSSRules(theme)) {
    rules = std::move(*parsed);
    inlineCss = true;
  } else {
    warnings.push_back(themeCSSParseWarning(parsed.error()));
  }
  using Stage = std::function<std::expected<void, base::Error>(html::FragmentDoc&)>;
  std::vector<Stage> stages;
  stages.push_back([&](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
    convertListsToSections(doc, theme);
    return {};
  });
  // Notes from the Markdown are listed whether or not links are converted.
  stages.push_back([&](html::FragmentDoc& doc) {
    return convertLinksToFootnotes(doc, theme, options.footnotes);
  });
  if (inlineCss) {
    stages.push_back([&](html::FragmentDoc& doc) { return css::applyInlineStyles(doc, rules); });
  }
  stages.push_back([&](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
    applyWeChatFixes(doc, theme);
    return {};
  });
  // Without a dark palette the stage hands its input back unparsed.
  if (options.darkMode && hasDarkPalette(theme)) {
    stages.push_back([&](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
      injectDarkmode(doc, theme);
      return {};
    });
  }

  bool shared =
      paletteReadsBackUnchanged(&theme.Colors) && paletteReadsBackUnchanged(theme.Darkmode());
  for (const auto& stage : stages) {
    if (!doc) {
      auto parsed = html::newFragmentDoc(text);
      if (!parsed) return std::unexpected(parsed.error());
      doc = std::move(*parsed);
      shared = shared && !mayReparseDifferently(html::fragmentRoot(*doc));
    }
    if (auto done = stage(*doc); !done) return std::unexpected(done.error());
    shared = shared && !mayReparseDifferently(html::fragmentRoot(*doc));
    if (!shared) {
      auto written = html::renderFragment(*doc);
      if (!written) return std::unexpected(written.error());
      text = std::move(*written);
      doc.reset();
    }
  }
  // Code colours come last, so that a code token's dark-mode colour is its
  // own. Run stage by stage, the text form leaves an article without code
  // blocks unparsed, as the stage-by-stage pipeline does.
  if (!doc) {
    auto fitted = fitCodeColors(text, theme, options.darkMode);
    if (!fitted) return std::unexpected(fitted.error());
    return StagedArticle{std::move(*fitted), std::nullopt};
  }
  fitCodeColors(*doc, theme, options.darkMode);
  auto written = html::renderFragment(*doc);
  if (!written) return std::unexpected(written.error());
  StagedArticle staged{std::move(*written), std::nullopt};
  // The tree is shared only while it reads back unchanged, so its text is
  // the text of the result's parse, provided the parser would not refuse it.
  if (wantPlainText && html::checkFragmentInput(staged.html)) {
    const html::Node* root = html::fragmentRoot(*doc);
    staged.plainText = textWithoutReferences(root);
  }
  return staged;
}

}  // namespace

std::expected<std::string, base::Error> runTreeStages(std::string_view html,
                                                      const theme::Theme& theme,
                                                      const TreeStageOptions& options,
                                                      std::vector<std::string>& warnings) {
  auto staged =
      runStages(std::nullopt, std::string(html), theme, options, warnings, /*wantPlainText=*/false);
  if (!staged) return std::unexpected(staged.error());
  return std::move(staged->html);
}

std::expected<StagedArticle, base::Error> runTreeStages(html::FragmentDoc doc,
                                                        const theme::Theme& theme,
                                                        const TreeStageOptions& options,
                                                        std::vector<std::string>& warnings) {
  return runStages(std::move(doc), std::string(), theme, options, warnings,
                   /*wantPlainText=*/true);
}

}  // namespace quillo::convert
