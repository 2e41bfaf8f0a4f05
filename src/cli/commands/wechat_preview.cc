// `quillo wechat preview`: the converted article as one self-contained HTML
// page that shows it as a phone reader sees it, optionally with a screenshot.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/container.h"
#include "base/file.h"
#include "cli/commands/article_input.h"
#include "cli/commands/commands.h"
#include "cli/commands/headless_chromium.h"
#include "cli/commands/markdown_source.h"
#include "cli/commands/output_file.h"
#include "cli/commands/theme_choice.h"
#include "convert/converter.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "preview/page.h"

namespace quillo::cli {
namespace {

// A phone screen's height; the screenshot shows what the first screen holds.
constexpr int kScreenshotHeightPx = 812;
constexpr int kScreenshotTimeoutSeconds = 60;

Result fail(const output::AppError& err) { return std::unexpected(err.error()); }

// post.md gives post.preview.html beside it; a name without an extension
// just gains ".preview.html".
std::string defaultPagePath(const std::string& input) {
  std::filesystem::path p(input);
  if (p.has_extension()) p.replace_extension();
  return p.string() + ".preview.html";
}

// The screenshot goes through a scratch copy of the page, so that a failed
// browser run leaves neither the page nor a partial picture where the user
// asked for them.
Result renderScreenshot(const std::string& page, const std::string& pngPath,
                        const std::string& chromium, std::string& pngBytes) {
  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / "quillo-preview-XXXXXX").string();
  if (ec) dir = "/tmp/quillo-preview-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    return fail(output::Newf(output::kInternalError, "create temporary directory: %s",
                             base::errnoText(errno).c_str()));
  }
  const std::string scratchPage = dir + "/page.html";
  const std::string scratchPng = dir + "/page.png";
  Result result;
  if (auto w = base::writeFileAtomic(scratchPage, page, 0600); !w) {
    result = fail(output::Wrap(w.error(), output::kInternalError));
  } else if (auto shot = screenshotPage(chromium, scratchPage, "screenshot", scratchPng,
                                        preview::kPreviewWidthPx, kScreenshotHeightPx,
                                        kScreenshotTimeoutSeconds);
             !shot) {
    result = fail(
        output::New(output::kInternalError, "screenshot " + pngPath + ": " + shot.error().text()));
  } else if (auto bytes = base::readFile(scratchPng); !bytes) {
    result = fail(output::Wrap(bytes.error(), output::kInternalError));
  } else {
    pngBytes = std::move(*bytes);
  }
  std::filesystem::remove_all(dir, ec);
  return result;
}

Result runPreview(Command& cmd, const std::vector<std::string>&) {
  app::Container& container = *app::current();
  const std::string& pngPath = cmd.getString("png");
  // Checked before any work, so a missing browser writes nothing.
  std::string chromium;
  if (!pngPath.empty()) {
    chromium = findChromium();
    if (chromium.empty()) {
      return fail(output::New(output::kInvalidInput,
                              "--png needs headless Chromium, but no chromium is on PATH "
                              "(install it, e.g. apt-get install chromium)"));
    }
  }

  auto source = readMarkdownSource(cmd, cmd.getString("input"), cmd.getBool("stdin"));
  if (!source) return fail(source.error());
  std::string pagePath = cmd.getString("output");
  if (pagePath.empty()) {
    if (source->fromStdin) {
      return fail(output::New(output::kInvalidInput,
                              "--output is required when the Markdown comes from stdin"));
    }
    pagePath = defaultPagePath(source->name);
  }
  for (const std::string& path : {pagePath, pngPath}) {
    if (auto usable = checkOutputFile(path, &*source); !usable) return fail(usable.error());
  }

  auto article = readArticleInput(cmd, source->markdown, container);
  if (!article) return fail(article.error());
  convert::ConvertInput& input = article->Convert;
  input.Options.DarkMode = true;  // the page's switch applies the dark colours
  auto result = container.Converter->Convert(input);
  if (!result) return fail(conversionError(result.error()));
  applyFrontMatterText(*article, *result);
  // The converter loaded the same theme a moment ago; loading it again gives
  // the page its colours without reaching into the converter.
  auto theme = themeCatalogue().Load(input.ThemeName);

  preview::PreviewInput pageInput;
  pageInput.ArticleHTML = std::move(result->HTML);
  pageInput.Title = result->Title;
  pageInput.ImageBaseDir =
      source->fromStdin ? "" : std::filesystem::path(source->name).parent_path().string();
  pageInput.Theme = theme ? &*theme : nullptr;
  pageInput.ScriptNonce = preview::newScriptNonce();
  auto page = preview::BuildPreviewPage(pageInput);
  if (!page) return fail(output::Wrap(page.error(), output::kMarkdownConvertError));

  std::string pngBytes;
  if (!pngPath.empty()) {
    if (auto shot = renderScreenshot(page->HTML, pngPath, chromium, pngBytes); !shot) return shot;
  }
  if (auto written = writeOutputFile(pagePath, page->HTML); !written) return fail(written.error());
  output::Array warnings(result->Warnings.begin(), result->Warnings.end());
  warnings.insert(warnings.end(), page->Warnings.begin(), page->Warnings.end());
  output::Map data{{"input", source->name},           {"html_path", pagePath},
                   {"title", result->Title},          {"theme", result->ThemeName},
                   {"warnings", std::move(warnings)}, {"meta", frontMatterValue(article->Meta)}};
  if (!pngPath.empty()) {
    if (auto written = writeOutputFile(pngPath, pngBytes); !written) return fail(written.error());
    data["png_path"] = pngPath;
  }
  auto written = container.Output->Success(std::move(data));
  if (!written) return fail(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

std::unique_ptr<Command> newWeChatPreviewCmd() {
  auto cmd = std::make_unique<Command>(
      "preview", "生成手机阅读效果的 HTML 预览页（可选 PNG 截图）",
      "将 Markdown 转换后生成一个自包含的 HTML 预览页：375px 宽的手机阅读栏、主题页面背景、\n"
      "内嵌本地图片（data: URI）、浅色/深色切换（应用 data-darkmode-* 颜色）。\n"
      "页面只运行自身的切换脚本（Content-Security-Policy），不运行文章中的任何脚本。\n"
      "默认输出到输入文件旁的 <名称>.preview.html；--png 需要 PATH 上的 chromium。");
  cmd->setArgs(NoArgs());
  cmd->setArgsHint(inputFlagHint);
  FlagSet& flags = cmd->flags();
  flags.addString("input", 'i', "", "Markdown 输入文件路径（- 表示 stdin）");
  flags.addString("output", 'o', "",
                  "预览页 HTML 输出路径（默认：输入文件旁的 <名称>.preview.html）");
  flags.addBool("stdin", 0, false, "从 stdin 读取 Markdown（需同时指定 --output）");
  addThemeFlag(*cmd, "主题名（默认读配置 wechat.default_theme）");
  flags.addString("png", 0, "", "同时用无头 Chromium 截图保存为 PNG（375x812）");
  // The page shows both modes: the dark colours are always added.
  addArticleSwitchFlags(flags, {"darkmode"});
  cmd->setRun(runPreview);
  return cmd;
}

}  // namespace quillo::cli
