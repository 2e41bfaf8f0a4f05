#include "cli/commands/article_input.h"

#include <utility>

#include "base/utf8.h"
#include "cli/commands/code_window_flag.h"
#include "cli/commands/node_value.h"
#include "output/codes.h"

namespace quillo::cli {
namespace {

// A switch is on unless its --no-* flag is given, or, without the flag, the
// front matter turns it off.
bool stageOn(const Command& cmd, const char* noFlag, const std::optional<bool>& fromMeta) {
  if (cmd.flags().lookup(noFlag) != nullptr && cmd.getBool(noFlag)) return false;
  return fromMeta.value_or(true);
}

}  // namespace

void addArticleSwitchFlags(FlagSet& flags) {
  flags.addBool("no-footnotes", 0, false, "禁用外链转脚注");
  flags.addBool("no-containers", 0, false, "禁用 ::: 容器块语法");
  flags.addBool("no-captions", 0, false, "禁用图片说明（图片下方的标题或替代文字）");
  flags.addBool("no-math", 0, false, "禁用公式渲染（$…$、$$…$$ 与 ```math 保持原文）");
  flags.addBool("no-diagrams", 0, false, "禁用 Mermaid 图表渲染（```mermaid 保持为代码块）");
  flags.addString("pictures", 0, "",
                  "把公式、图表或两者渲染为 PNG 图片而非内联 SVG（formulas、diagrams、all、none）");
  flags.addString("code-theme", 0, "",
                  "代码配色（见 wechat themes 的 code_themes，默认用主题自带配色）");
  flags.addBool("line-numbers", 0, false, "为高亮代码块加行号（复制时不带行号）");
  addCodeWindowFlag(flags);
}

std::expected<ArticleInput, output::AppError> readArticleInput(const Command& cmd,
                                                               std::string markdown,
                                                               const app::Container& container) {
  auto split = convert::splitFrontMatter(markdown);
  if (!split) return std::unexpected(frontMatterFailure(split.error()));

  ArticleInput article;
  article.Meta = std::move(split->Meta);
  convert::ConvertInput& input = article.Convert;
  input.Markdown = std::move(split->Body);
  // Any non-empty --theme counts as a choice, blanks included.
  input.ThemeName = cmd.getString("theme");
  if (input.ThemeName.empty() && article.Meta.Theme) input.ThemeName = *article.Meta.Theme;
  if (input.ThemeName.empty()) input.ThemeName = container.Config.WeChat.DefaultTheme;
  input.Options.DarkMode = stageOn(cmd, "no-darkmode", article.Meta.DarkMode);
  input.Options.Footnotes = stageOn(cmd, "no-footnotes", article.Meta.Footnotes);
  input.Options.Containers = stageOn(cmd, "no-containers", article.Meta.Containers);
  input.Options.Captions = stageOn(cmd, "no-captions", article.Meta.Captions);
  // Front matter over configuration; the flag over both.
  input.Options.Formulas =
      stageOn(cmd, "no-math", article.Meta.Math.value_or(container.Config.WeChat.Math));
  input.Options.Diagrams =
      stageOn(cmd, "no-diagrams", article.Meta.Diagrams.value_or(container.Config.WeChat.Diagrams));
  input.FirstLine = split->BodyLine;
  std::string pictures =
      cmd.flags().lookup("pictures") != nullptr ? cmd.getString("pictures") : std::string();
  if (pictures.empty()) pictures = article.Meta.Pictures.value_or(container.Config.WeChat.Pictures);
  auto kinds = pictureKinds(pictures);
  if (!kinds) return std::unexpected(kinds.error());
  input.Options.Pictures = *kinds;
  // Off unless asked for, by the flag or the front matter.
  input.Options.LineNumbers =
      (cmd.flags().lookup("line-numbers") != nullptr && cmd.getBool("line-numbers")) ||
      article.Meta.LineNumbers.value_or(false);
  input.Options.CodeWindow =
      codeWindowChoice(cmd, article.Meta.CodeWindow, container.Config.WeChat.CodeWindow);
  if (cmd.flags().lookup("code-theme") != nullptr)
    input.Options.CodeTheme = cmd.getString("code-theme");
  if (input.Options.CodeTheme.empty() && article.Meta.CodeTheme) {
    input.Options.CodeTheme = *article.Meta.CodeTheme;
  }
  return article;
}

void applyFrontMatterText(const convert::FrontMatter& meta, convert::ConvertResult& result) {
  if (meta.Title && !base::trimSpace(*meta.Title).empty()) {
    result.Title = std::string(base::trimSpace(*meta.Title));
  }
  if (meta.Digest && !base::trimSpace(*meta.Digest).empty()) {
    result.Digest = std::string(base::trimSpace(*meta.Digest));
  }
}

std::expected<convert::PictureKinds, output::AppError> pictureKinds(const std::string& value) {
  if (value.empty()) return convert::PictureKinds::kNone;
  if (auto kinds = convert::parsePictureKinds(value)) return *kinds;
  return std::unexpected(output::New(
      output::kInvalidInput,
      "invalid pictures value " + base::quote(value) + ": use formulas, diagrams, all or none"));
}

output::AppError frontMatterFailure(const base::Error& err) {
  output::AppError failure = output::New(output::kInvalidInput, err.text());
  const auto* where = err.find<convert::FrontMatterError>();
  if (where == nullptr || where->Line() <= 0) return failure;
  output::Map details;
  details["line"] = static_cast<int64_t>(where->Line());
  if (where->Column() > 0) details["column"] = static_cast<int64_t>(where->Column());
  if (!where->Key().empty()) details["key"] = where->Key();
  return failure.WithDetails(std::move(details));
}

output::Value frontMatterValue(const convert::FrontMatter& meta) { return nodeToValue(meta.All); }

}  // namespace quillo::cli
