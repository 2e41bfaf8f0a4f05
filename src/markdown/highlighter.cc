/*
 * Highlighter opens one session of the plugin-loaded highlight engine on first use and can memoise
 * results. After record(), each call keeps what it appended, or a null for an unknown language.
 * After replay(), calls return the kept results in order and use the session only once they run
 * out. forget() drops them.
 */
#include "markdown/highlighter.h"

#include "highlight/engine.h"
#include "markdown/code_block.h"
#include "markdown/escape.h"
#include "plugin/load.h"
#include "plugin/modules.h"

namespace quillo::markdown {

namespace {

// A plain function around the template, so the engine can take it by pointer; the widths count
// UTF-16 units.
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
  // Replay ignores `language` and `code`, so it relies on calls arriving in their recorded order.
  if (memo_ == Memo::kReplaying && next_ < kept_.size()) {
    const std::optional<std::string>& kept = kept_[next_++];
    if (kept) out += *kept;
    return kept.has_value();
  }
  if (!session_) session_ = engine().newSession(kCodeText);
  const size_t start = out.size();
  const bool known = session_->highlight(language, code, out);
  if (memo_ == Memo::kRecording) {
    kept_.push_back(known ? std::optional<std::string>(out.substr(start)) : std::nullopt);
  }
  return known;
}

void Highlighter::record() {
  forget();
  memo_ = Memo::kRecording;
}

void Highlighter::replay() {
  memo_ = Memo::kReplaying;
  next_ = 0;
}

void Highlighter::forget() {
  memo_ = Memo::kOff;
  kept_.clear();
  kept_.shrink_to_fit();
  next_ = 0;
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
