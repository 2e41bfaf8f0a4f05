// The engine on KSyntaxHighlighting with its "GitHub Light" theme, which is
// our "github" colour scheme. Styles are written inline; the theme's
// background colour is never written.
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <QColor>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "highlight/engine.h"
#include "highlight/quiet_qt.h"

namespace quillo::highlight {
namespace ksh = KSyntaxHighlighting;

namespace {

constexpr const char* kSchemeName = "GitHub Light";
constexpr const char* kDarkSchemeName = "GitHub Dark";

// "#aabbcc" becomes "#abc" when every pair of digits repeats.
std::string shortHex(const QColor& color) {
  std::string hex = color.name(QColor::HexRgb).toStdString();
  if (hex.size() == 7 && hex[1] == hex[2] && hex[3] == hex[4] && hex[5] == hex[6]) {
    return std::string{'#', hex[1], hex[3], hex[5]};
  }
  return hex;
}

// Collects the formatted ranges of one line.
class LineCollector : public ksh::AbstractHighlighter {
 public:
  struct Token {
    int offset;
    int length;
    quint16 formatId;
    ksh::Format format;
  };
  std::vector<Token> tokens;

  ksh::State run(const QString& line, const ksh::State& state) {
    tokens.clear();
    return highlightLine(line, state);
  }

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (length > 0) tokens.push_back({offset, length, format.id(), format});
  }
};

// The repository of the calling thread. Building one costs milliseconds (its
// index of every definition and every theme), and an article that names a
// language needs it twice: for the highlighting and for the dark scheme's
// colours. Definitions load lazily without locks, so threads never share one.
// A session keeps its own reference, so the repository outlives the thread's
// end when the session does.
std::shared_ptr<ksh::Repository> threadRepository() {
  thread_local std::shared_ptr<ksh::Repository> repository;
  if (!repository) repository = std::make_shared<ksh::Repository>();
  return repository;
}

struct Definitions {
  std::shared_ptr<ksh::Repository> shared = threadRepository();
  ksh::Repository& repository = *shared;
  ksh::Theme theme;
  std::unordered_map<std::string, ksh::Definition> byLowerName;
  std::unordered_map<quint16, std::string> styleCache;
  // Articles repeat their languages; unknown ones would otherwise be matched
  // against every definition's file patterns again for each block.
  std::unordered_map<std::string, ksh::Definition> lookupCache;

  Definitions() {
    theme = repository.theme(QString::fromLatin1(kSchemeName));
    for (const ksh::Definition& def : repository.definitions()) {
      byLowerName.emplace(base::asciiLower(def.name().toStdString()), def);
    }
  }

  ksh::Definition lookup(std::string_view language) {
    std::string key(language);
    if (auto it = lookupCache.find(key); it != lookupCache.end()) return it->second;
    ksh::Definition def = find(language);
    lookupCache.emplace(std::move(key), def);
    return def;
  }

  ksh::Definition find(std::string_view language) {
    std::string lower = base::asciiLower(language);
    if (auto it = byLowerName.find(lower); it != byLowerName.end()) return it->second;
    ksh::Definition def = repository.definitionForFileName(QString::fromStdString("x." + lower));
    if (def.isValid()) return def;
    def = repository.definitionForFileName(
        QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())));
    if (def.isValid()) return def;
    // Common fence names that are neither a definition name nor an extension.
    static const std::unordered_map<std::string, std::string> kAliases = {
        {"shell", "Bash"},
        {"sh", "Bash"},
        {"console", "Bash"},
        {"golang", "Go"},
        {"js", "JavaScript"},
        {"node", "JavaScript"},
        {"ts", "TypeScript"},
        {"py", "Python"},
        {"python3", "Python"},
        {"rb", "Ruby"},
        {"yml", "YAML"},
        {"c++", "C++"},
        {"cs", "C#"},
        {"csharp", "C#"},
        {"objc", "Objective-C"},
        {"kt", "Kotlin"},
        {"rs", "Rust"},
        {"dockerfile", "Dockerfile"},
        {"docker", "Dockerfile"},
        {"make", "Makefile"},
        {"html", "HTML"},
        {"xml", "XML"},
        {"md", "Markdown"},
        {"ps1", "PowerShell"},
        {"tex", "LaTeX"},
        {"vim", "Vim Script"},
        {"proto", "Protobuf"},
    };
    if (auto it = kAliases.find(lower); it != kAliases.end()) {
      return repository.definitionForName(QString::fromStdString(it->second));
    }
    return {};
  }

  const std::string& styleOf(const ksh::Format& format) {
    auto [it, inserted] = styleCache.try_emplace(format.id());
    if (!inserted) return it->second;
    std::string& style = it->second;
    if (format.isDefaultTextStyle(theme)) return style;
    auto add = [&style](const std::string& decl) {
      if (!style.empty()) style += ';';
      style += decl;
    };
    if (format.hasTextColor(theme)) add("color:" + shortHex(format.textColor(theme)));
    if (format.hasBackgroundColor(theme)) {
      add("background-color:" + shortHex(format.backgroundColor(theme)));
    }
    if (format.isBold(theme)) add("font-weight:bold");
    if (format.isItalic(theme)) add("font-style:italic");
    if (format.isUnderline(theme)) add("text-decoration:underline");
    return style;
  }
};

class KSyntaxSession final : public Session {
 public:
  explicit KSyntaxSession(const CodeText& text) : text_(text) {}

  bool highlight(std::string_view language, std::string_view code, std::string& out) override {
    // Definitions load lazily, also while highlighting, and Qt reports
    // oddities of their files on standard error.
    QuietQt quiet;
    // Loading the syntax definitions costs tens of milliseconds, so it waits
    // until the first block that names a language.
    if (!defs_) defs_ = std::make_unique<Definitions>();
    ksh::Definition def = defs_->lookup(language);
    if (!def.isValid()) return false;
    write(def, code, out);
    return true;
  }

 private:
  void write(const ksh::Definition& def, std::string_view code, std::string& out) {
    LineCollector collector;
    collector.setTheme(defs_->theme);
    collector.setDefinition(def);
    ksh::State lineState;

    // A run of text with one style; adjacent tokens of one style merge.
    std::string runText;
    const std::string* runStyle = nullptr;
    auto flush = [&] {
      if (runText.empty()) return;
      if (runStyle != nullptr && !runStyle->empty()) {
        out += "<span style=\"";
        out += *runStyle;
        out += "\">";
        text_.escape(out, runText);
        out += "</span>";
      } else {
        text_.escape(out, runText);
      }
      runText.clear();
    };
    static const std::string kNoStyle;
    QString line;
    std::vector<int> widths;  // text_.spacing of `line`
    // Characters [from, from + length) of the line, blanks written so that
    // the editor keeps them.
    auto append = [&](const std::string& style, int from, int length) {
      if (runStyle == nullptr || *runStyle != style) {
        flush();
        runStyle = &style;
      }
      int plain = from;
      for (int i = from; i < from + length; ++i) {
        int width = widths[static_cast<size_t>(i)];
        if (width == 0) continue;
        runText += line.mid(plain, i - plain).toStdString();
        for (int n = 0; n < width; ++n) runText += text_.noBreakSpace;
        plain = i + 1;
      }
      runText += line.mid(plain, from + length - plain).toStdString();
    };

    size_t pos = 0;
    while (pos < code.size()) {
      size_t nl = code.find('\n', pos);
      size_t end = nl == std::string_view::npos ? code.size() : nl;
      line = QString::fromUtf8(code.data() + pos, static_cast<qsizetype>(end - pos));
      widths = text_.spacing(std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()),
                                                 static_cast<size_t>(line.size())));
      lineState = collector.run(line, lineState);
      const int lineSize = static_cast<int>(line.size());

      out += "<span style=\"display:flex;\"><span>";
      runStyle = nullptr;
      int covered = 0;
      for (const auto& token : collector.tokens) {
        if (token.offset < covered) continue;  // overlapping ranges: keep the first
        int offset = std::min(token.offset, lineSize);
        int length = std::min(token.length, lineSize - offset);
        if (offset > covered) append(kNoStyle, covered, offset - covered);
        append(defs_->styleOf(token.format), offset, length);
        covered = offset + length;
      }
      if (covered < lineSize) append(kNoStyle, covered, lineSize - covered);
      flush();
      // The line's break stays inside its inner span, after the last token.
      if (nl != std::string_view::npos) out += text_.lineBreak;
      out += "</span></span>";
      pos = nl == std::string_view::npos ? code.size() : nl + 1;
    }
  }

  const CodeText text_;
  std::unique_ptr<Definitions> defs_;
};

class KSyntaxEngine final : public Engine {
 public:
  std::unique_ptr<Session> newSession(const CodeText& text) override {
    return std::make_unique<KSyntaxSession>(text);
  }

  std::unordered_map<std::string, std::string> darkSchemeColors() override {
    QuietQt quiet;
    const std::shared_ptr<ksh::Repository> repository = threadRepository();
    return tokenMap(repository->theme(QString::fromLatin1(kSchemeName)),
                    repository->theme(QString::fromLatin1(kDarkSchemeName)));
  }

  std::optional<CodePalette> codePalette(std::string_view name) override {
    QuietQt quiet;
    const std::shared_ptr<ksh::Repository> repository = threadRepository();
    const std::string wanted = base::asciiLower(name);
    for (const ksh::Theme& theme : repository->themes()) {
      if (base::asciiLower(theme.name().toStdString()) != wanted) continue;
      CodePalette palette;
      palette.name = theme.name().toStdString();
      palette.background = QColor::fromRgba(theme.editorColor(ksh::Theme::BackgroundColor))
                               .name(QColor::HexRgb)
                               .toStdString();
      palette.text =
          QColor::fromRgba(theme.textColor(ksh::Theme::Normal)).name(QColor::HexRgb).toStdString();
      palette.tokens = tokenMap(repository->theme(QString::fromLatin1(kSchemeName)), theme);
      return palette;
    }
    return std::nullopt;
  }

  std::vector<std::string> codePaletteNames() override {
    QuietQt quiet;
    const std::shared_ptr<ksh::Repository> repository = threadRepository();
    std::vector<std::string> names;
    for (const ksh::Theme& theme : repository->themes())
      names.push_back(theme.name().toStdString());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Where two kinds of token share a colour in `from`, the first kind's
  // colour in `to` is taken; kinds come in the order of the highlighter's
  // table.
  static std::unordered_map<std::string, std::string> tokenMap(const ksh::Theme& from,
                                                               const ksh::Theme& to) {
    std::unordered_map<std::string, std::string> map;
    for (int style = ksh::Theme::Normal; style <= ksh::Theme::Others; ++style) {
      auto kind = static_cast<ksh::Theme::TextStyle>(style);
      map.try_emplace(shortHex(QColor::fromRgba(from.textColor(kind))),
                      shortHex(QColor::fromRgba(to.textColor(kind))));
    }
    return map;
  }
};

}  // namespace
}  // namespace quillo::highlight

extern "C" __attribute__((visibility("default"))) quillo::highlight::Engine*
quillo_highlight_engine(int interfaceVersion) {
  if (interfaceVersion != quillo::highlight::kInterfaceVersion) return nullptr;
  static quillo::highlight::KSyntaxEngine engine;
  return &engine;
}
