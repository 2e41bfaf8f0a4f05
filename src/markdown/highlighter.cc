#include "markdown/highlighter.h"

#include "highlight/engine.h"
#include "markdown/code_block.h"
#include "markdown/escape.h"
#include "plugin/load.h"
#include "plugin/modules.h"

namespace quillo::markdown {

namespace {

std::vector<int> spacing(std::u16string_view line) { return codeSpacing(line); }

const highlight::CodeText kCodeText{&escapeHtml, &spacing, kNoBreakSpace, kCodeLineBreak};

highlight::Engine& engine() {
  auto loaded = plugin::highlightEngine();
  if (!loaded) throw plugin::LoadError(loaded.error().text());
  return **loaded;
}

}  // namespace

Highlighter::Highlighter() = default;
Highlighter::~Highlighter() = default;

bool Highlighter::highlight(std::string_view language, std::string_view code, std::string& out) {
  if (!session_) session_ = engine().newSession(kCodeText);
  return session_->highlight(language, code, out);
}

std::optional<highlight::CodePalette> codePalette(std::string_view name) {
  return engine().codePalette(name);
}

std::vector<std::string> codePaletteNames() { return engine().codePaletteNames(); }

const std::unordered_map<std::string, std::string>& darkSchemeColors() {
  static const std::unordered_map<std::string, std::string> colors = engine().darkSchemeColors();
  return colors;
}

}  // namespace quillo::markdown
