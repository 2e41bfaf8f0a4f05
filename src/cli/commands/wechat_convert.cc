// `quillo wechat convert`: one Markdown article to WeChat-ready HTML, answered
// in one envelope or written to a file.
#include <string>
#include <utility>

#include "app/container.h"
#include "base/path.h"
#include "cli/commands/article_input.h"
#include "cli/commands/commands.h"
#include "cli/commands/markdown_source.h"
#include "cli/commands/missing_images.h"
#include "cli/commands/output_file.h"
#include "cli/commands/theme_choice.h"
#include "convert/converter.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "theme/theme.h"

namespace quillo::cli {

// The run keeps a fixed order: read the source, check the output path, read the article options,
// convert, then write. This way a refused output path costs no conversion.
std::unique_ptr<Command> newWeChatConvertCmd() {
  auto cmd = std::make_unique<Command>("convert", "将 Markdown 转换为微信公众号兼容 HTML");
  cmd->setArgs(NoArgs());
  cmd->setArgsHint(inputFlagHint);
  FlagSet& flags = cmd->flags();
  flags.addString("input", 'i', "", "Markdown 输入文件路径");
  flags.addString("output", 'o', "", "输出 HTML 文件路径（指定后 JSON 不返回完整 html）");
  flags.addBool("stdin", 0, false, "从 stdin 读取 Markdown");
  addThemeFlag(*cmd, "主题名（默认读配置 wechat.default_theme）");
  addArticleSwitchFlags(flags);

  cmd->setRun([](Command& cmd, const std::vector<std::string>&) -> Result {
    app::Container& container = *app::current();
    auto source = readMarkdownSource(cmd, cmd.getString("input"), cmd.getBool("stdin"));
    if (!source) return std::unexpected(source.error().error());
    const std::string& outputPath = cmd.getString("output");
    // Passing the source lets checkOutputFile refuse the article itself as the output, under any
    // name, before anything is converted.
    if (auto usable = checkOutputFile(outputPath, &*source); !usable) {
      return std::unexpected(usable.error().error());
    }

    auto article = readArticleInput(cmd, source->markdown, container);
    if (!article) return std::unexpected(article.error().error());

    auto result = container.Converter->Convert(article->Convert);
    // conversionError makes an unknown theme, a footnote without its text and similar article
    // mistakes INVALID_INPUT; anything else is MARKDOWN_CONVERT_ERROR.
    if (!result) return std::unexpected(conversionError(result.error()).error());

    applyFrontMatterText(*article, *result);
    output::Array images(result->Images.begin(), result->Images.end());
    output::Array warnings(result->Warnings.begin(), result->Warnings.end());
    // Text from stdin has no folder, so its relative image paths are checked against the working
    // directory. For a file, they are checked against its folder, e.g. "posts/a.md" gives "posts".
    const std::string articleDir = source->fromStdin ? "." : base::dirName(source->name);
    // Missing local images only add warnings after the converter's own; they never fail the run.
    for (std::string& missing : missingImageWarnings(result->Images, articleDir)) {
      warnings.emplace_back(std::move(missing));
    }
    output::Map data{
        {"input", source->name},
        {"title", result->Title},
        {"digest", result->Digest},
        {"theme", result->ThemeName},
        {"images", std::move(images)},
        {"warnings", std::move(warnings)},
        {"meta", frontMatterValue(article->Meta)},
    };
    // With --output, the HTML goes to the file and the envelope names the path under both "output"
    // and "html_path". The file is written before the envelope, so a failed write answers with its
    // own error instead of success.
    if (!outputPath.empty()) {
      if (auto written = writeOutputFile(outputPath, result->HTML); !written) {
        return std::unexpected(written.error().error());
      }
      data["output"] = outputPath;
      data["html_path"] = outputPath;
    } else {
      // Without --output, the whole HTML is moved into the envelope, since result is not used
      // afterwards.
      data["html"] = std::move(result->HTML);
    }
    auto written = container.Output->Success(std::move(data));
    if (!written)
      return std::unexpected(output::Wrap(written.error(), output::kInternalError).error());
    return {};
  });
  return cmd;
}

}  // namespace quillo::cli
