// The five built-in themes: identity, palettes and every stylesheet
// declaration, checked against the design tables of the themes.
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
      {"border_radius", {"8px", "8px", "4px", "2px", "8px"}},
      // Only the dark theme gives the highlight and summary boxes colours of
      // its own; the others keep the boxes' light fallbacks.
      {"highlight_bg", {nullptr, "#2a2412", nullptr, nullptr, nullptr}},
      {"highlight_border", {nullptr, "rgba(251,191,36,0.3)", nullptr, nullptr, nullptr}},
      {"summary_bg", {nullptr, "#0f2a24", nullptr, nullptr, nullptr}},
      {"summary_border", {nullptr, "rgba(52,211,153,0.25)", nullptr, nullptr, nullptr}},
  };
  const std::vector<std::pair<const char*, Row>> dark = {
      {"background", {"#1e1e1e", "#0f172a", "#1a1a1a", "#1e1a14", "#1a1a2e"}},
      {"text", {"#c8c8c8", "#e2e8f0", "#c0c0c0", "#ddd5c8", "#c8c8c8"}},
      {"text_light", {"#999999", "#94a3b8", "#888888", "#a09580", "#999999"}},
      {"primary", {"#6aadff", "#60a5fa", "#e0e0e0", "#c8915a", "#a78bfa"}},
      {"code_bg", {"#2d2d2d", "#1e293b", "#252525", "#2a2418", "#1e1e2e"}},
      {"code_color", {"#d4d4d4", "#7dd3fc", "#c0c0c0", "#d4a574", "#c8cad8"}},
      {"quote_bg", {"#252525", "#172040", "#222222", "#28221a", "#232340"}},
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

const char* const kSans =
    "-apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, "
    "\"PingFang SC\", \"Hiragino Sans GB\", \"Microsoft YaHei\", sans-serif";
const char* const kSerif = "Georgia, \"Songti SC\", \"SimSun\", \"Noto Serif SC\", serif";
const char* const kMono =
    "\"SFMono-Regular\", Consolas, \"Liberation Mono\", Menlo, Courier, monospace";

Row same(const char* v) { return {v, v, v, v, v}; }

// Every declaration of every rule, per theme. For the heading rules and the
// tech-modern rule for `hr` the order below is the required order; for the
// other rules any order is allowed.
const std::vector<std::pair<const char*, std::vector<std::pair<const char*, Row>>>>&
expectedRules() {
  static const auto* rules =
      new std::vector<std::pair<const char*, std::vector<std::pair<const char*, Row>>>>{
          {"body",
           {{"font-family", {kSans, kSans, kSans, kSerif, kSans}},
            {"font-size", same("16px")},
            {"line-height", {"1.8", "1.8", "1.8", "1.9", "1.8"}},
            {"color", {"#333333", "#e2e8f0", "#333333", "#2c2416", "#333333"}},
            {"background", {"#ffffff", "#0f172a", "#ffffff", "#f5f0e8", "#ffffff"}},
            {"max-width", same("720px")},
            {"margin", same("0 auto")},
            {"padding", same("20px")},
            {"word-wrap", same("break-word")}}},
          {"h1",
           {{"font-size", {"26px", "26px", "26px", "28px", "26px"}},
            {"font-weight", same("700")},
            {"color", {"#1a1a1a", "#f1f5f9", "#1a1a1a", "#2c2416", "#1a1a1a"}},
            {"margin",
             {"32px 0 16px 0", "32px 0 16px 0", "32px 0 16px 0", "36px 0 16px 0", "32px 0 16px 0"}},
            {"text-align", {nullptr, nullptr, "center", "center", nullptr}},
            {"padding-bottom", {"12px", "12px", nullptr, "12px", nullptr}},
            {"padding", {nullptr, nullptr, nullptr, nullptr, "8px 0 8px 14px"}},
            {"border-left", {nullptr, nullptr, nullptr, nullptr, "5px solid #7c3aed"}},
            {"border-bottom",
             {"2px solid #2563eb", "2px solid #60a5fa", nullptr, "3px double #8b4513", nullptr}},
            {"line-height", {"1.4", "1.4", "1.4", "1.3", "1.4"}},
            {"letter-spacing", {nullptr, nullptr, nullptr, "0.03em", nullptr}}}},
          {"h2",
           {{"font-size", same("22px")},
            {"font-weight", same("700")},
            {"color", {"#1a1a1a", "#60a5fa", "#1a1a1a", "#2c2416", "#1a1a1a"}},
            {"margin",
             {"28px 0 14px 0", "28px 0 14px 0", "28px 0 14px 0", "30px 0 14px 0", "28px 0 14px 0"}},
            {"padding", {"8px 0 8px 12px", "8px 0 8px 12px", nullptr, nullptr, nullptr}},
            {"padding-bottom", {nullptr, nullptr, "8px", "8px", "10px"}},
            {"border-left", {"4px solid #2563eb", "4px solid #60a5fa", nullptr, nullptr, nullptr}},
            {"border-bottom",
             {"1px solid #e5e7eb", nullptr, "1px solid #e0e0e0", "1px solid #8b4513",
              "2px solid transparent"}},
            {"background-image",
             {nullptr, nullptr, nullptr, nullptr,
              "linear-gradient(90deg, #7c3aed 0%, #3b82f6 50%, transparent 50%)"}},
            {"background-size", {nullptr, nullptr, nullptr, nullptr, "100% 2px"}},
            {"background-position", {nullptr, nullptr, nullptr, nullptr, "0 100%"}},
            {"background-repeat", {nullptr, nullptr, nullptr, nullptr, "no-repeat"}},
            {"line-height", same("1.4")}}},
          {"h3",
           {{"font-size", same("18px")},
            {"font-weight", {"600", "600", "600", "700", "600"}},
            {"color", {"#333333", "#93c5fd", "#333333", "#5c4a3a", "#333333"}},
            {"margin", same("24px 0 12px 0")},
            {"padding-left", {nullptr, nullptr, nullptr, nullptr, "12px"}},
            {"border-left", {nullptr, nullptr, nullptr, nullptr, "3px solid #7c3aed"}},
            {"line-height", same("1.4")},
            {"text-transform", {nullptr, nullptr, nullptr, "uppercase", nullptr}},
            {"letter-spacing", {nullptr, nullptr, nullptr, "0.05em", nullptr}},
            {"font-size", {nullptr, nullptr, nullptr, "16px", nullptr}}}},
          {"h4",
           {{"font-size", same("16px")},
            {"font-weight", {"600", "600", "600", "700", "600"}},
            {"color", {"#333333", "#cbd5e1", "#333333", "#5c4a3a", "#333333"}},
            {"margin", same("20px 0 10px 0")},
            {"line-height", same("1.4")}}},
          {"p",
           {{"font-size", same("16px")},
            {"line-height", {"1.8", "1.8", "1.8", "1.9", "1.8"}},
            {"color", {"#333333", "#e2e8f0", "#333333", "#2c2416", "#333333"}},
            {"margin", {"12px 0", "12px 0", "12px 0", "14px 0", "12px 0"}},
            {"text-align", {nullptr, nullptr, nullptr, "justify", nullptr}}}},
          {"strong",
           {{"font-weight", same("700")},
            {"color", {"#1a1a1a", "#60a5fa", "#1a1a1a", "#2c2416", "#7c3aed"}}}},
          {"em",
           {{"font-style", same("italic")},
            {"color", {"#333333", "#94a3b8", "#333333", "#5c4a3a", "#333333"}}}},
          {"code",
           {{"font-family", same(kMono)},
            {"font-size", same("14px")},
            {"padding", same("2px 6px")},
            {"background", {"#f1f5f9", "#1e293b", "#f5f5f5", "#ede7db", "#f5f5f5"}},
            {"color", {"#a21caf", "#7dd3fc", "#cb2431", "#8b4513", "#c2185b"}},
            {"border-radius", {"4px", "4px", "4px", "2px", "4px"}}}},
          {"pre",
           {{"padding", same("16px")},
            {"overflow-x", same("auto")},
            {"margin", same("16px 0")},
            {"line-height", same("1.6")},
            {"color", {"#e2e8f0", "#e2e8f0", "#333333", "#2c2416", "#abb2bf"}},
            {"border-radius", {"8px", "8px", "4px", "2px", "8px"}},
            {"background", {"#1e293b", "#1e293b", "#f5f5f5", "#ede7db", "#282c34"}},
            {"border",
             {nullptr, "1px solid #334155", "1px solid #e0e0e0", "1px solid #d4cbb8", nullptr}}}},
          {"pre code",
           {{"font-family", same(kMono)},
            {"font-size", same("14px")},
            {"background", same("none")},
            {"padding", same("0")},
            {"border-radius", same("0")},
            {"color", {"#e2e8f0", "#e2e8f0", "#333333", "#2c2416", "#abb2bf"}}}},
          {"blockquote",
           {{"margin", same("16px 0")},
            {"padding", same("12px 16px")},
            {"color", {"#333333", "#cbd5e1", "#666666", "#5c4a3a", "#333333"}},
            {"border-left",
             {"4px solid #2563eb", "4px solid #60a5fa", "3px solid #cccccc", "3px solid #8b4513",
              "4px solid #7c3aed"}},
            {"background", {"#eff6ff", "#172040", "#f9f9f9", "#f0eade", "#f8f5ff"}},
            {"border-radius",
             {"0 8px 8px 0", "0 8px 8px 0", "0 4px 4px 0", "0 2px 2px 0", "0 8px 8px 0"}},
            {"font-style", {nullptr, nullptr, nullptr, "italic", nullptr}}}},
          {"blockquote p",
           {{"margin", same("8px 0")},
            {"color", {"#333333", "#cbd5e1", "#666666", "#5c4a3a", "#333333"}}}},
          {"ul",
           {{"padding-left", same("24px")},
            {"margin", {"12px 0", "12px 0", "12px 0", "14px 0", "12px 0"}},
            {"list-style-type", {nullptr, nullptr, nullptr, nullptr, "disc"}},
            {"color", {nullptr, nullptr, nullptr, nullptr, "#7c3aed"}}}},
          {"ol",
           {{"padding-left", same("24px")},
            {"margin", {"12px 0", "12px 0", "12px 0", "14px 0", "12px 0"}}}},
          {"li",
           {{"font-size", same("16px")},
            {"margin", same("6px 0")},
            {"color", {"#333333", "#e2e8f0", "#333333", "#2c2416", "#333333"}},
            {"line-height", {"1.8", "1.8", "1.8", "1.9", "1.8"}}}},
          {"table",
           {{"width", same("100%")},
            {"border-collapse", same("collapse")},
            {"margin", same("16px 0")},
            {"font-size", same("15px")}}},
          {"thead",
           {{"background",
             {"#2563eb", "#1e3a5f", "rgba(0,0,0,0.03)", "#8b4513",
              "linear-gradient(135deg, #7c3aed 0%, #3b82f6 100%)"}},
            {"color", {nullptr, nullptr, nullptr, nullptr, "#ffffff"}}}},
          {"th",
           {{"padding", same("10px 14px")},
            {"text-align", same("left")},
            {"font-weight", {"600", "600", "600", "700", "600"}},
            {"background",
             {"#2563eb", "#1e3a5f", "rgba(0,0,0,0.03)", "#8b4513",
              "linear-gradient(135deg, #7c3aed 0%, #2563eb 100%)"}},
            {"color", {"#ffffff", "#f1f5f9", "#333333", "#f5f0e8", "#ffffff"}},
            {"border",
             {"1px solid #2563eb", "1px solid #334155", "1px solid #e0e0e0", "1px solid #8b4513",
              "1px solid #7c3aed"}}}},
          {"td",
           {{"padding", same("10px 14px")},
            {"color", {"#333333", "#e2e8f0", "#333333", "#2c2416", "#333333"}},
            {"border",
             {"1px solid #e5e7eb", "1px solid #334155", "1px solid #e0e0e0", "1px solid #d4cbb8",
              "1px solid #e5e7eb"}}}},
          {"tr", {{"background", {"#ffffff", "#0f172a", "#ffffff", "#f5f0e8", "#ffffff"}}}},
          {"img",
           {{"max-width", same("100%")},
            {"height", same("auto")},
            {"display", same("block")},
            {"margin", same("24px auto")},
            {"border-radius", {"8px", "8px", "4px", "2px", "8px"}},
            {"border", {nullptr, nullptr, nullptr, "1px solid #d4cbb8", nullptr}}}},
          {"a",
           {{"color", {"#2563eb", "#60a5fa", "#333333", "#8b4513", "#7c3aed"}},
            {"text-decoration", {"none", "none", "underline", "underline", "none"}},
            {"font-weight", {"500", "500", nullptr, "500", "500"}}}},
          {"hr",
           {{"border", same("none")},
            {"border-top",
             {"1px solid #e5e7eb", "1px solid #334155", "1px solid #e0e0e0", "1px solid #d4cbb8",
              nullptr}},
            {"height", {nullptr, nullptr, nullptr, nullptr, "2px"}},
            {"background",
             {nullptr, nullptr, nullptr, nullptr,
              "linear-gradient(90deg, #7c3aed, #3b82f6, transparent)"}},
            {"margin", {"24px 0", "24px 0", "24px 0", "28px auto", "24px 0"}},
            {"width", {nullptr, nullptr, nullptr, "60%", nullptr}}}},
      };
  return *rules;
}

bool orderMatters(const std::string& selector, size_t theme) {
  return selector == "h1" || selector == "h2" || selector == "h3" || selector == "h4" ||
         (selector == "hr" && std::string_view(kNames[theme]) == "tech-modern");
}

TEST(BuiltinThemes, StylesheetsHaveEveryDeclaration) {
  const auto& expected = expectedRules();
  ASSERT_EQ(expected.size(), 24u);
  for (size_t i = 0; i < kThemes; ++i) {
    SCOPED_TRACE(kNames[i]);
    Theme t = load(kNames[i]);
    std::vector<Rule> rules = readRules(t.BaseCSS);
    ASSERT_EQ(rules.size(), expected.size());
    for (size_t r = 0; r < rules.size(); ++r) {
      const auto& [selector, rows] = expected[r];
      EXPECT_EQ(rules[r].selector, selector);
      std::vector<Declaration> want;
      for (const auto& [property, values] : rows) {
        if (values[i] != nullptr) want.push_back({property, values[i]});
      }
      std::vector<Declaration> got = rules[r].declarations;
      if (!orderMatters(selector, i)) {
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
      }
      EXPECT_EQ(got, want) << "rule " << selector;
    }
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
