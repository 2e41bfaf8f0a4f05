// `quillo wechat themes` lists the themes `-t` accepts; `themes show NAME`
// prints one theme's YAML text as a starting point for an override file,
// or with --output writes it to that file.
#include <string>

#include "app/container.h"
#include "cli/commands/commands.h"
#include "cli/commands/output_file.h"
#include "cli/commands/own_file_check.h"
#include "cli/commands/theme_choice.h"
#include "cli/commands/theme_gallery.h"
#include "markdown/highlighter.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "plugin/load.h"

namespace quillo::cli {
namespace {

Result answer(app::Container& container, output::Map data) {
  auto written = container.Output->Success(std::move(data));
  if (!written)
    return std::unexpected(output::Wrap(written.error(), output::kInternalError).error());
  return {};
}

// Where a theme comes from: "builtin", or "file" with the file's path.
void addSource(output::Map& entry, const theme::ThemeSource& source) {
  entry["source"] = source.builtIn() ? "builtin" : "file";
  if (!source.builtIn()) entry["path"] = source.Path;
}

// The code palettes --code-theme accepts; none when the highlighting module
// cannot be opened.
output::Array codeThemes() {
  output::Array names;
  try {
    for (const std::string& name : markdown::codePaletteNames()) names.emplace_back(name);
  } catch (const plugin::LoadError&) {
  }
  return names;
}

Result runThemes(Command& cmd, const std::vector<std::string>&) {
  app::Container& container = *app::current();
  const theme::ThemeManager catalogue = themeCatalogue();
  const std::string defaultName = defaultThemeName(container);
  if (const std::string& gallery = cmd.getString("gallery"); !gallery.empty()) {
    // Checked before the page is drawn, which takes a while.
    if (auto usable = checkOutputFile(gallery); !usable) {
      return std::unexpected(usable.error().error());
    }
    const Existing existing = cmd.getBool("force") ? Existing::kReplace : Existing::kKeep;
    if (auto written =
            writeOutputFile(gallery, themeGalleryPage(*container.Converter, catalogue.List()),
                            existing, "--gallery");
        !written) {
      return std::unexpected(written.error().error());
    }
    output::Array shown;
    for (std::string& name : catalogue.List()) shown.emplace_back(std::move(name));
    return answer(container,
                  output::Map{{"gallery", gallery}, {"gallery_themes", std::move(shown)}});
  }
  output::Array themes;
  for (const std::string& name : catalogue.List()) {
    output::Map entry{{"name", name}, {"default", name == defaultName}};
    auto source = catalogue.Find(name);
    if (!source) {
      // Listed from a directory but unreadable now: -t would not find it.
      entry["error"] = source.error().text();
      themes.emplace_back(std::move(entry));
      continue;
    }
    addSource(entry, *source);
    auto parsed = theme::parseTheme(source->Bytes);
    if (parsed) {
      entry["description"] = parsed->Description;
    } else {
      // Still listed: -t finds the file and reports this same error.
      entry["description"] = "";
      entry["error"] = parsed.error().text();
    }
    themes.emplace_back(std::move(entry));
  }
  return answer(container, output::Map{{"code_themes", codeThemes()},
                                       {"default", defaultName},
                                       {"themes", std::move(themes)}});
}

Result runThemesShow(Command& cmd, const std::vector<std::string>& args) {
  app::Container& container = *app::current();
  const std::string& name = args.front();
  // An empty name would silently show "default".
  if (name.empty()) {
    return std::unexpected(output::New(output::kInvalidInput, "theme name is required").error());
  }
  auto source = themeCatalogue().Find(name);
  if (!source) {
    if (source.error().is(theme::ErrThemeNotFound)) {
      return std::unexpected(themeNotFoundError(source.error()).error());
    }
    return std::unexpected(output::Wrap(source.error(), output::kInvalidInput).error());
  }
  // A theme file linked to the configuration would print the secret.
  if (!source->builtIn()) {
    if (auto own = refuseOwnFile(source->Path, "theme file"); !own) {
      return std::unexpected(own.error().error());
    }
  }
  output::Map data{{"name", name}};
  addSource(data, *source);
  // With --output the YAML goes to the file and the envelope says where: a
  // shell redirect would have put the envelope, not the theme, in the file.
  const std::string& outputPath = cmd.getString("output");
  if (outputPath.empty()) {
    data["yaml"] = source->Bytes;
    return answer(container, std::move(data));
  }
  const bool force = cmd.getBool("force");
  if (auto written =
          writeOutputFile(outputPath, source->Bytes, force ? Existing::kReplace : Existing::kKeep);
      !written) {
    return std::unexpected(written.error().error());
  }
  data["output"] = outputPath;
  data["bytes"] = static_cast<int64_t>(source->Bytes.size());
  data["replaced"] = force;
  return answer(container, std::move(data));
}

}  // namespace

std::unique_ptr<Command> newWeChatThemesCmd() {
  auto cmd = std::make_unique<Command>(
      "themes", "列出可用主题：名称、描述、来源与当前默认主题",
      "列出 -t/--theme 可用的全部主题：内置主题与覆盖目录（~/.quillo/themes、./.quillo/themes）"
      "中的主题文件，\n并标出当前默认主题（配置 wechat.default_theme 或环境变量 WECHAT_THEME）。");
  cmd->setArgs(NoArgs());
  cmd->flags().addString("gallery", 0, "",
                         "写出主题一览页 HTML：同一篇样例文章在每个主题下的浅色与深色效果"
                         "（文件已存在时需加 --force）");
  cmd->flags().addBool("force", 0, false, "--gallery 的文件已存在时覆盖它");
  cmd->setRun(runThemes);

  auto show = std::make_unique<Command>(
      "show NAME", "输出主题的 YAML 文本（可复制为覆盖文件的起点）",
      "输出主题 NAME 的 YAML 文本，即 -t NAME 实际使用的文件内容。\n"
      "用 --output ./.quillo/themes/NAME.yaml（或 ~/.quillo/themes/NAME.yaml）写成文件后修改，"
      "覆盖内置主题。");
  show->setArgs(ExactArgs(1));
  show->flags().addString("output", 'o', "",
                          "把 YAML 写入该文件（自动创建目录；文件已存在时需加 --force）");
  show->flags().addBool("force", 0, false, "--output 的文件已存在时覆盖它");
  show->setArgsCompletion(themeNameCompletion());
  show->setRun(runThemesShow);
  cmd->addCommand(std::move(show));
  return cmd;
}

}  // namespace quillo::cli
