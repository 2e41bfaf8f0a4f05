// The five built-in themes: identity, palettes, and the stylesheet rules a
// reader in a phone column depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file.h"
#include "theme/embedded_themes.h"
#include "theme/theme.h"

namespace quillo::theme {
namespace {

const char* const kNames[] = {"default", "midnight", "minimal", "newspaper", "tech-modern"};
constexpr size_t kThemes = 5;
using Row = std::array<const char*, kThemes>;  // nullptr: the theme has no such declaration

Theme load(const char* name) {
  auto theme = ThemeManager({}).Load(name);
  EXPECT_TRUE(theme.has_value()) << name << ": " << (theme ? "" : theme.error().text());
  return theme ? *theme : Theme{};
}

TEST(BuiltinThemes, EmbeddedFilesAreTheSourceFiles) {
  auto files = embeddedThemeFiles();
  ASSERT_EQ(files.size(), kThemes);
  for (size_t i = 0; i < kThemes; ++i) {
    EXPECT_EQ(files[i].name, kNames[i]);
    auto disk = base::readFile(std::string(QUILLO_SOURCE_DIR) + "/src/theme/themes/" +
                               std::string(kNames[i]) + ".yaml");
    ASSERT_TRUE(disk.has_value());
    EXPECT_EQ(files[i].content, *disk) << kNames[i];
  }
}

TEST(BuiltinThemes, IdentityAndDarkPalettePlacement) {
  struct {
    const char* name;
    const char* description;
    bool topLevelDark;
  } cases[] = {
      {"default", "干净专业的企业公众号风格，适合大多数商业内容", false},
      {"midnight", "午夜深色主题：深蓝黑底白色文字，蓝色高亮，适合技术和深夜阅读内容", true},
      {"minimal", "极简黑白灰风格，无色彩干扰，内容至上", false},
      {"newspaper", "经典报纸风格：米黄底深棕文字，衬线字体质感，适合深度报道和评论", true},
      {"tech-modern", "科技感蓝紫渐变风格，适合技术和产品类内容", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Theme t = load(c.name);
    EXPECT_EQ(t.Name, c.name);
    EXPECT_EQ(t.Description, c.description);
    EXPECT_FALSE(t.CSSRandomize);
    EXPECT_FALSE(t.AIGCFooter);
    ASSERT_NE(t.Darkmode(), nullptr);
    EXPECT_EQ(t.TopDarkmode.has_value(), c.topLevelDark);
    EXPECT_EQ(t.Colors.contains("darkmode"), !c.topLevelDark);
    EXPECT_EQ(t.Darkmode() == &*t.TopDarkmode, c.topLevelDark);
  }
}

// The keys of a mapping in file order: the lines indented by `indent`
// between `header` and the next line indented less.
std::vector<std::string> keysInFile(std::string_view file, std::string_view header, size_t indent) {
  std::vector<std::string> keys;
  size_t at = file.find(std::string("\n") + std::string(header) + "\n");
  if (at == std::string_view::npos) return keys;
  size_t pos = at + header.size() + 2;
  while (pos < file.size()) {
    size_t end = file.find('\n', pos);
    std::string_view line = file.substr(pos, end - pos);
    size_t spaces = line.find_first_not_of(' ');
    if (spaces < indent) break;
    if (spaces == indent) keys.emplace_back(line.substr(indent, line.find(':') - indent));
    pos = end + 1;
  }
  return keys;
}

TEST(BuiltinThemes, PalettesInOrder) {
  const std::vector<std::pair<const char*, Row>> palette = {
      {"primary", {"#2563eb", "#60a5fa", "#333333", "#8b4513", "#7c3aed"}},
      {"secondary", {"#2563eb", "#93c5fd", "#666666", "#a0522d", "#2563eb"}},
      {"text", {"#333333", "#e2e8f0", "#333333", "#2c2416", "#333333"}},
      {"text_light", {"#666666", "#94a3b8", "#666666", "#5c4a3a", "#666666"}},
      {"background", {"#ffffff", "#0f172a", "#ffffff", "#f5f0e8", "#ffffff"}},
      {"code_bg", {"#1e293b", "#1e293b", "#f5f5f5", "#ede7db", "#282c34"}},
      {"code_color", {"#e2e8f0", "#7dd3fc", "#d73a49", "#8b4513", "#abb2bf"}},
      {"quote_border", {"#2563eb", "#60a5fa", "#cccccc", "#8b4513", "#7c3aed"}},
      {"quote_bg", {"#eff6ff", "#172040", "#f9f9f9", "#f0eade", "#f8f5ff"}},
      {"stripe_bg", {"#f1f5f9", "#17233f", "#f4f4f4", "#ebe3d3", "#f3effe"}},
      {"rule_bg", {"#e5e5e5", "#334155", "#e5e5e5", "#ddd3c0", "#e9e5f5"}},
      {"border_radius", {"8px", "8px", "4px", "2px", "8px"}},
      // Only the dark theme gives the highlight and summary boxes colours of
      // its own; the others keep the boxes' light fallbacks.
      {"highlight_bg", {nullptr, "#2a2412", nullptr, nullptr, nullptr}},
      {"highlight_border", {nullptr, "rgba(251,191,36,0.3)", nullptr, nullptr, nullptr}},
      {"summary_bg", {nullptr, "#0f2a24", nullptr, nullptr, nullptr}},
      {"summary_border", {nullptr, "rgba(52,211,153,0.25)", nullptr, nullptr, nullptr}},
      // Its callouts, bubbles and timeline are dark too, in both views.
      {"tip", {nullptr, "#34d399", nullptr, nullptr, nullptr}},
      {"tip_bg", {nullptr, "#0f2a24", nullptr, nullptr, nullptr}},
      {"warning", {nullptr, "#fbbf24", nullptr, nullptr, nullptr}},
      {"warning_bg", {nullptr, "#2a2412", nullptr, nullptr, nullptr}},
      {"info", {nullptr, "#60a5fa", nullptr, nullptr, nullptr}},
      {"info_bg", {nullptr, "#172040", nullptr, nullptr, nullptr}},
      {"danger", {nullptr, "#f87171", nullptr, nullptr, nullptr}},
      {"danger_bg", {nullptr, "#2d1518", nullptr, nullptr, nullptr}},
      {"bubble_bg", {nullptr, "#1e293b", nullptr, nullptr, nullptr}},
      {"timeline_line", {nullptr, "#334155", nullptr, nullptr, nullptr}},
  };
  const std::vector<std::pair<const char*, Row>> dark = {
      {"background", {"#1e1e1e", "#0f172a", "#1a1a1a", "#1e1a14", "#1a1a2e"}},
      {"text", {"#c8c8c8", "#e2e8f0", "#c0c0c0", "#ddd5c8", "#c8c8c8"}},
      {"text_light", {"#999999", "#94a3b8", "#888888", "#a09580", "#999999"}},
      {"primary", {"#6aadff", "#60a5fa", "#e0e0e0", "#c8915a", "#a78bfa"}},
      {"code_bg", {"#2d2d2d", "#1e293b", "#252525", "#2a2418", "#1e1e2e"}},
      {"code_color", {"#d4d4d4", "#7dd3fc", "#c0c0c0", "#d4a574", "#c8cad8"}},
      {"quote_bg", {"#252525", "#172040", "#222222", "#28221a", "#232340"}},
      {"stripe_bg", {"#2a2a2a", "#17233f", "#242424", "#2a251d", "#25253d"}},
      // The line above the notes block, dark in dark mode.
      {"rule_bg", {"#3a3a3a", "#334155", "#363636", "#443c30", "#35355a"}},
      {"quote_border", {"#4a90d9", "#60a5fa", "#555555", "#c8915a", "#7c3aed"}},
  };
  for (size_t i = 0; i < kThemes; ++i) {
    SCOPED_TRACE(kNames[i]);
    Theme t = load(kNames[i]);
    std::vector<std::string> wantKeys, wantDarkKeys;
    for (const auto& [key, values] : palette) {
      if (values[i] == nullptr) {
        EXPECT_EQ(t.Color(key, "fallback"), "fallback") << key;
        continue;
      }
      wantKeys.push_back(key);
      const std::string* text = paletteText(t.Colors, key);
      ASSERT_NE(text, nullptr) << key;  // quoted, so text
      EXPECT_EQ(*text, values[i]) << key;
    }
    for (const auto& [key, values] : dark) {
      wantDarkKeys.push_back(key);
      const std::string* text = paletteText(*t.Darkmode(), key);
      ASSERT_NE(text, nullptr) << key;
      EXPECT_EQ(*text, values[i]) << key;
    }
    EXPECT_EQ(t.Darkmode()->size(), dark.size());
    EXPECT_EQ(t.Colors.size(), wantKeys.size() + (t.TopDarkmode ? 0 : 1));

    // Key order is a property of the file, so read it from the file itself.
    std::string_view file = embeddedThemeFiles()[i].content;
    if (!t.TopDarkmode) wantKeys.push_back("darkmode");
    EXPECT_EQ(keysInFile(file, "colors:", 2), wantKeys);
    EXPECT_EQ(keysInFile(file, t.TopDarkmode ? "darkmode:" : "  darkmode:", t.TopDarkmode ? 2 : 4),
              wantDarkKeys);
    std::vector<std::string> top = keysInFile("\n_:\n" + std::string(file), "_:", 0);
    std::vector<std::string> wantTop = {"name", "description", "colors"};
    if (t.TopDarkmode) wantTop.push_back("darkmode");
    wantTop.push_back("base_css");
    if (t.CodeWindow) wantTop.push_back("code_window");
    EXPECT_EQ(top, wantTop);
    EXPECT_NE(file.find("\nbase_css: |\n"), std::string_view::npos);  // a literal block
  }
}

struct Declaration {
  std::string property, value;
  bool operator==(const Declaration&) const = default;
  bool operator<(const Declaration& o) const {
    return std::tie(property, value) < std::tie(o.property, o.value);
  }
};
struct Rule {
  std::string selector;
  std::vector<Declaration> declarations;
};

// A reader for the plain stylesheets of the built-in themes only: rules of
// one selector with "property: value;" declarations, nothing else.
std::vector<Rule> readRules(std::string_view css) {
  std::vector<Rule> rules;
  size_t pos = 0;
  auto trim = [](std::string_view s) {
    size_t a = s.find_first_not_of(" \n\t");
    size_t b = s.find_last_not_of(" \n\t");
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
  };
  while (true) {
    size_t open = css.find('{', pos);
    if (open == std::string_view::npos) break;
    size_t close = css.find('}', open);
    Rule rule{trim(css.substr(pos, open - pos)), {}};
    std::string_view body = css.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (size_t semi = body.find(';'); semi != std::string_view::npos;
         start = semi + 1, semi = body.find(';', start)) {
      std::string_view decl = body.substr(start, semi - start);
      size_t colon = decl.find(':');
      rule.declarations.push_back({trim(decl.substr(0, colon)), trim(decl.substr(colon + 1))});
    }
    EXPECT_EQ(trim(body.substr(start)), "") << rule.selector;  // every declaration ends with ';'
    rules.push_back(std::move(rule));
    pos = close + 1;
  }
  EXPECT_EQ(trim(css.substr(pos)), "");
  return rules;
}

const char* const kMono =
    "\"SFMono-Regular\", Consolas, \"Liberation Mono\", Menlo, Courier, monospace";

// The value of `property` in the last rule for `selector` that sets it, or
// empty.
std::string valueOf(const std::vector<Rule>& rules, std::string_view selector,
                    std::string_view property) {
  std::string found;
  for (const Rule& r : rules) {
    if (r.selector != selector) continue;
    for (const Declaration& d : r.declarations) {
      if (d.property == property) found = d.value;
    }
  }
  return found;
}

double px(const std::string& value) { return value.ends_with("px") ? std::stod(value) : 0; }

// What a reader of a phone column needs from every theme: body text of 16 px
// on a line height of about 1.75 with a 20 px paragraph gap, headings on a
// scale that stays above the body text, code that never wraps and stays
// left-aligned in a justified column, tables that fill the column and keep
// their header cells whole, and a page colour of its own only with padding.
TEST(BuiltinThemes, ReadableInAPhoneColumn) {
  for (size_t i = 0; i < kThemes; ++i) {
    SCOPED_TRACE(kNames[i]);
    Theme t = load(kNames[i]);
    std::vector<Rule> rules = readRules(t.BaseCSS);
    EXPECT_EQ(valueOf(rules, "p", "font-size"), "16px");
    const double lineHeight = std::stod(valueOf(rules, "p", "line-height"));
    EXPECT_GE(lineHeight, 1.7);
    EXPECT_LE(lineHeight, 1.85);
    EXPECT_EQ(valueOf(rules, "p", "margin"), "0 0 20px 0");
    const double body = px(valueOf(rules, "p", "font-size"));
    for (const char* h : {"h6", "h5"}) EXPECT_GT(px(valueOf(rules, h, "font-size")), body) << h;
    double below = px(valueOf(rules, "h5", "font-size"));
    for (const char* h : {"h4", "h3", "h2", "h1"}) {
      const double size = px(valueOf(rules, h, "font-size"));
      EXPECT_GT(size, below) << h;
      // From h4 up, each level stands at least 2px above the next.
      if (std::string_view(h) != "h4") {
        EXPECT_GE(size - below, 2) << h;
      }
      below = size;
    }
    // Inline code breaks only where a token does not fit the line, and
    // table cells keep Chinese words whole.
    EXPECT_EQ(valueOf(rules, "code", "word-break"), "");
    EXPECT_EQ(valueOf(rules, "code", "overflow-wrap"), "anywhere");
    EXPECT_EQ(valueOf(rules, "td", "word-break"), "keep-all");
    for (const char* block : {"h1", "h2", "h3", "h4", "h5", "h6", "th", "td"}) {
      EXPECT_FALSE(valueOf(rules, block, "text-align").empty()) << block;
    }
    EXPECT_EQ(valueOf(rules, "code", "font-size"), "14px");
    EXPECT_EQ(valueOf(rules, "pre", "white-space"), "pre");
    EXPECT_EQ(valueOf(rules, "pre", "overflow-x"), "auto");
    EXPECT_EQ(valueOf(rules, "pre", "text-align"), "left");
    EXPECT_EQ(valueOf(rules, "pre", "font-family"), kMono);
    EXPECT_EQ(valueOf(rules, "pre code", "white-space"), "pre");
    EXPECT_EQ(valueOf(rules, "table", "min-width"), "100%");
    EXPECT_EQ(valueOf(rules, "table", "width"), "");
    EXPECT_EQ(valueOf(rules, "th", "white-space"), "nowrap");
    const bool ownPage = valueOf(rules, "body", "background") != "#ffffff";
    EXPECT_EQ(!valueOf(rules, "body", "padding").empty(), ownPage);
    // Theme files are CSS: the striped rows need the cascade and :nth-child.
    EXPECT_FALSE(valueOf(rules, "tr:nth-child(even)", "background").empty());
  }
}

TEST(BuiltinThemes, NamesAreExact) {
  for (const char* name : {"tech_modern", "Tech-Modern", "DEFAULT"}) {
    auto t = ThemeManager({}).Load(name);
    ASSERT_FALSE(t.has_value()) << name;
    EXPECT_TRUE(t.error().is(ErrThemeNotFound)) << name;
  }
  // Spellings that are not plain names are refused as names, not looked up.
  for (const char* name : {" default", "default.yaml", "themes/default", "../themes/default"}) {
    auto t = ThemeManager({}).Load(name);
    ASSERT_FALSE(t.has_value()) << name;
    EXPECT_TRUE(t.error().is(ErrInvalidThemeName)) << name;
  }
}

}  // namespace
}  // namespace quillo::theme
