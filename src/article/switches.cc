/*
 * Holds the single table of conversion switches, built once. Each row carries its key and kind, a
 * Chinese help text for the command-line flag, an English description for the MCP argument, an
 * optional configuration getter, and the function that stores a resolved value into
 * ConvertOptions. Flag and argument names are derived from the key, so only the table has to
 * change when a switch is added.
 */
#include "article/switches.h"

#include <algorithm>

#include "base/utf8.h"
#include "markdown/highlighter.h"
#include "plugin/load.h"

namespace quillo::article {
namespace {

using convert::ConvertOptions;
using Applied = std::expected<void, std::string>;

// One instantiation per bool member of ConvertOptions lets a row name its field by
// pointer-to-member. The value must hold a bool, or std::get throws.
template <bool ConvertOptions::*Field>
Applied setBool(const SwitchValue& value, ConvertOptions& options) {
  options.*Field = std::get<bool>(value);
  return {};
}

// Only reached when switchValue found a value, so an either-way switch that nothing set never
// touches CodeWindow.
Applied setCodeWindow(const SwitchValue& value, ConvertOptions& options) {
  options.CodeWindow = std::get<bool>(value);
  return {};
}

// A name that matches no palette is a mistake to correct, as an unknown
// theme is. Without the highlighting module no code is coloured anyway; the
// conversion then says so itself.
Applied setCodeTheme(const SwitchValue& value, ConvertOptions& options) {
  const std::string& name = std::get<std::string>(value);
  // A plugin::LoadError from the palette lookup is swallowed, so the name is stored unchecked when
  // highlighting cannot load. An empty name skips the check entirely.
  try {
    if (!name.empty() && !markdown::codePalette(name)) {
      return std::unexpected("code theme not found: " + name +
                             "; the code_themes of the theme list name every one");
    }
  } catch (const plugin::LoadError&) {
  }
  options.CodeTheme = name;
  return {};
}

Applied setPictures(const SwitchValue& value, ConvertOptions& options) {
  const std::string& text = std::get<std::string>(value);
  // Empty text is what switchValue gives a text switch nothing set, and it turns pictures off.
  if (text.empty()) {
    options.Pictures = convert::PictureKinds::kNone;
    return {};
  }
  auto kinds = convert::parsePictureKinds(text);
  if (!kinds) {
    return std::unexpected("invalid pictures value " + base::quote(text) +
                           ": use formulas, diagrams, all or none");
  }
  options.Pictures = *kinds;
  return {};
}

std::optional<SwitchValue> configuredMath(const config::Config& c) { return c.WeChat.Math; }
std::optional<SwitchValue> configuredDiagrams(const config::Config& c) { return c.WeChat.Diagrams; }
std::optional<SwitchValue> configuredPictures(const config::Config& c) { return c.WeChat.Pictures; }
std::optional<SwitchValue> configuredAILabel(const config::Config& c) { return c.WeChat.AILabel; }
// Unwrapped by hand, so an unset CodeWindow yields no value and the theme keeps deciding.
std::optional<SwitchValue> configuredCodeWindow(const config::Config& c) {
  if (!c.WeChat.CodeWindow) return std::nullopt;
  return *c.WeChat.CodeWindow;
}

// The row order here is both the order commands list their flags and the order readArticle applies
// them. Only ai_label has a separate front matter key, and only pictures lists fixed values.
std::vector<Switch> buildSwitches() {
  return {
      {"darkmode", SwitchKind::kOnByDefault, "禁用暗黑模式属性注入",
       "Add no dark-mode colour attributes.", nullptr, setBool<&ConvertOptions::DarkMode>},
      {"footnotes", SwitchKind::kOnByDefault, "禁用外链转脚注",
       "Keep links as they are, without references.", nullptr, setBool<&ConvertOptions::Footnotes>},
      {"containers", SwitchKind::kOnByDefault, "禁用 ::: 容器块语法",
       "Leave ::: container blocks unexpanded.", nullptr, setBool<&ConvertOptions::Containers>},
      {"captions", SwitchKind::kOnByDefault, "禁用图片说明（图片下方的标题或替代文字）",
       "Put no caption under images.", nullptr, setBool<&ConvertOptions::Captions>},
      {"math", SwitchKind::kOnByDefault, "禁用公式渲染（$…$、$$…$$ 与 ```math 保持原文）",
       "Leave $…$, $$…$$ and ```math as written instead of drawing formulas.", configuredMath,
       setBool<&ConvertOptions::Formulas>},
      {"diagrams", SwitchKind::kOnByDefault, "禁用 Mermaid 图表渲染（```mermaid 保持为代码块）",
       "Leave ```mermaid blocks as code instead of drawing diagrams.", configuredDiagrams,
       setBool<&ConvertOptions::Diagrams>},
      {"pictures", SwitchKind::kText,
       "把公式、图表或两者渲染为 PNG 图片而非内联 SVG（formulas、diagrams、all、none）",
       "Draw formulas, diagrams or all as PNG pictures instead of inline SVG (formulas, "
       "diagrams, all, none).",
       configuredPictures, setPictures, {"formulas", "diagrams", "all", "none"}},
      {"code_theme", SwitchKind::kText,
       "代码配色（见 wechat themes 的 code_themes，默认用主题自带配色）",
       "Code palette by name (see code_themes in list_themes); default: the theme's own.", nullptr,
       setCodeTheme},
      {"line_numbers", SwitchKind::kOffByDefault, "为高亮代码块加行号（复制时不带行号）",
       "Number the lines of highlighted code blocks (not copied with the code).", nullptr,
       setBool<&ConvertOptions::LineNumbers>},
      {"code_window", SwitchKind::kEitherWay,
       "代码块上方加窗口栏（三个圆点与语言名；--code-window=false 关闭主题自带的窗口栏）",
       "Draw a window bar (three dots and the language) above code blocks; false leaves it off "
       "where the theme has it (tech-modern). Default: front matter, else configuration, else "
       "the theme.",
       configuredCodeWindow, setCodeWindow},
      {"ai_label", SwitchKind::kOffByDefault, "文末加注 AI 辅助创作声明（front matter ai_generated: true）",
       "Append the note that the article was written with AI assistance (front matter "
       "ai_generated: true).",
       configuredAILabel, setBool<&ConvertOptions::AIGCFooter>, {}, "ai_generated"},
  };
}

}  // namespace

// Initialization of a function-local static is thread-safe, so concurrent MCP tool threads share
// this one table.
const std::vector<Switch>& switches() {
  static const std::vector<Switch> all = buildSwitches();
  return all;
}

std::string_view frontMatterKey(const Switch& s) {
  // For example, ai_label reads ai_generated, while every other row reads its own Key.
  return s.FrontMatterKey.empty() ? s.Key : s.FrontMatterKey;
}

// "footnotes" (on by default) gives "no-footnotes", "line_numbers" gives "line-numbers", and
// "code_window" gives "code-window".
std::string flagName(const Switch& s) {
  std::string name(s.Key);
  std::replace(name.begin(), name.end(), '_', '-');
  return s.Kind == SwitchKind::kOnByDefault ? "no-" + name : name;
}

// "no-footnotes" becomes "no_footnotes", so for switches that are on by default the argument
// differs from the Key by the "no_" prefix.
std::string argumentName(const Switch& s) {
  std::string name = flagName(s);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace quillo::article
