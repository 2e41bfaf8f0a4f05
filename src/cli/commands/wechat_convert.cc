// `quillo wechat convert`: one Markdown article to WeChat-ready HTML, answered
// in one envelope or written to a file.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "app/container.h"
#include "base/file.h"
#include "cli/commands/commands.h"
#include "convert/converter.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "theme/theme.h"

namespace quillo::cli {
namespace {

constexpr mode_t kOutputDirMode = 0755;
constexpr mode_t kOutputFileMode = 0644;

struct MarkdownSource {
  std::string markdown;
  std::string name;  // the --input path as passed, or "<stdin>"
};

std::expected<std::string, base::Error> readAllFd(int fd) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::errorf("read stdin: %s", base::errnoText(errno).c_str()));
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

// The article text exactly as read (no encoding or line-end changes) and the
// name it is reported under. --stdin wins over --input.
std::expected<MarkdownSource, output::AppError> readMarkdownSource(const Command& cmd,
                                                                   const std::string& inputPath,
                                                                   bool fromStdin) {
  if (fromStdin) {
    auto data = readAllFd(cmd.inFd());
    if (!data) return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
    return MarkdownSource{std::move(*data), "<stdin>"};
  }
  if (inputPath.empty()) {
    return std::unexpected(
        output::New(output::kInvalidInput, "either --input or --stdin is required"));
  }
  auto data = base::readFile(inputPath);
  if (!data) {
    if (base::isNotExist(data.error())) {
      return std::unexpected(
          output::New(output::kFileNotFound, "input file not found: " + inputPath));
    }
    return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
  }
  return MarkdownSource{std::move(*data), inputPath};
}

// Writes the HTML through a temporary file renamed over `path`, so a failed
// write never leaves a truncated or half-written file behind. Missing parent
// directories are created first.
std::expected<void, base::Error> writeOutputFile(const std::string& path, std::string_view html) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (!dir.empty() && dir != ".") {
    if (auto made = base::makeDirs(dir, kOutputDirMode); !made) return made;
  }
  return base::writeFileAtomic(path, html, kOutputFileMode);
}

}  // namespace

std::unique_ptr<Command> newWeChatConvertCmd() {
  auto cmd = std::make_unique<Command>("convert", "将 Markdown 转换为微信公众号兼容 HTML");
  cmd->setArgs(NoArgs());
  FlagSet& flags = cmd->flags();
  flags.addString("input", 'i', "", "Markdown 输入文件路径");
  flags.addString("output", 'o', "", "输出 HTML 文件路径（指定后 JSON 不返回完整 html）");
  flags.addBool("stdin", 0, false, "从 stdin 读取 Markdown");
  flags.addString("theme", 't', "", "主题名（默认读配置 wechat.default_theme）");
  flags.addBool("no-darkmode", 0, false, "禁用暗黑模式属性注入");
  flags.addBool("no-footnotes", 0, false, "禁用外链转脚注");
  flags.addBool("no-containers", 0, false, "禁用 ::: 容器块语法");

  cmd->setRun([](Command& cmd, const std::vector<std::string>&) -> Result {
    app::Container& container = *app::current();
    auto source = readMarkdownSource(cmd, cmd.getString("input"), cmd.getBool("stdin"));
    if (!source) return std::unexpected(source.error().error());

    convert::ConvertInput input;
    input.Markdown = std::move(source->markdown);
    // Any non-empty --theme counts as a choice, blanks included.
    input.ThemeName = cmd.getString("theme");
    if (input.ThemeName.empty()) input.ThemeName = container.Config.WeChat.DefaultTheme;
    input.Options.DarkMode = !cmd.getBool("no-darkmode");
    input.Options.Footnotes = !cmd.getBool("no-footnotes");
    input.Options.Containers = !cmd.getBool("no-containers");

    auto result = container.Converter->Convert(input);
    if (!result) {
      if (result.error().is(theme::ErrThemeNotFound)) {
        return std::unexpected(output::New(output::kInvalidInput, result.error().text()).error());
      }
      return std::unexpected(output::Wrap(result.error(), output::kMarkdownConvertError).error());
    }

    output::Array images(result->Images.begin(), result->Images.end());
    output::Array warnings(result->Warnings.begin(), result->Warnings.end());
    output::Map data{
        {"input", source->name},       {"title", result->Title},
        {"digest", result->Digest},    {"theme", result->ThemeName},
        {"images", std::move(images)}, {"warnings", std::move(warnings)},
    };
    const std::string& outputPath = cmd.getString("output");
    if (!outputPath.empty()) {
      if (auto written = writeOutputFile(outputPath, result->HTML); !written) {
        return std::unexpected(output::Wrap(written.error(), output::kInternalError).error());
      }
      data["output"] = outputPath;
      data["html_path"] = outputPath;
    } else {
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
