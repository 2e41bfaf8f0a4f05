// `quillo wechat draft create`: checks its flags and the credentials before
// reading anything, hands the article to the draft service and answers with
// the draft's media ID and the image report.
#include "cli/commands/wechat_draft.h"

#include <unistd.h>

#include "app/container.h"
#include "base/file.h"
#include "base/utf8.h"
#include "cli/commands/commands.h"
#include "output/codes.h"
#include "wechat/draft_service.h"
#include "wechat/errors.h"

namespace quillo::cli {

namespace {

constexpr char kCredentialsHint[] =
    "运行 quillo config set wechat.app_id <id> 与 wechat.app_secret <secret>，或设置对应环境变量。";

// The article file's text; a missing file and other read failures are told
// apart because callers fix them differently.
std::expected<std::string, output::AppError> readArticle(const std::string& path,
                                                         const char* kind) {
  auto text = base::readFile(path);
  if (text) return std::move(*text);
  if (base::isNotExist(text.error())) {
    return std::unexpected(
        output::Newf(output::kFileNotFound, "%s file not found: %s", kind, path.c_str()));
  }
  return std::unexpected(output::New(output::kInvalidInput, text.error().text()));
}

output::Value imageReport(const std::vector<wechat::UploadedImage>& images) {
  output::Array list;
  for (const wechat::UploadedImage& image : images) {
    output::Record entry;
    entry.emplace_back("source", image.Source);
    if (!image.WeChatURL.empty()) entry.emplace_back("wechat_url", image.WeChatURL);
    entry.emplace_back("skipped", image.Skipped);
    if (!image.Reason.empty()) entry.emplace_back("reason", image.Reason);
    list.emplace_back(std::move(entry));
  }
  return list;
}

output::Value textList(const std::vector<std::string>& texts) {
  output::Array list;
  for (const std::string& text : texts) list.emplace_back(text);
  return list;
}

// What a dry run would upload: each image with the route its bytes chose.
output::Value plannedReport(const std::vector<wechat::PlannedImage>& images) {
  output::Array list;
  for (const wechat::PlannedImage& image : images) {
    output::Record entry;
    entry.emplace_back("source", image.source);
    entry.emplace_back("route",
                       std::string(image.deferred ? "download" : wechat::routeName(image.route)));
    if (image.loaded) {
      entry.emplace_back("format", std::string(wechat::formatName(image.format)));
      entry.emplace_back("bytes", static_cast<int64_t>(image.bytes.size()));
    }
    if (!image.note.empty()) entry.emplace_back("note", image.note);
    list.emplace_back(std::move(entry));
  }
  return list;
}

// One progress line on standard error, written whole so that lines of
// parallel runs sharing a terminal do not interleave within a line.
void writeProgress(int fd, std::string_view line) {
  std::string text(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // progress is a courtesy: a closed stderr is no failure
    done += static_cast<size_t>(n);
  }
}

Result runCreate(Command& cmd, const std::vector<std::string>&) {
  const std::string& title = cmd.getString("title");
  const std::string& markdownFile = cmd.getString("markdown-file");
  const std::string& htmlFile = cmd.getString("html-file");
  if (base::trimSpace(title).empty()) {
    return std::unexpected(output::New(output::kInvalidInput, "--title is required"));
  }
  if (markdownFile.empty() == htmlFile.empty()) {
    return std::unexpected(output::New(
        output::kInvalidInput, "exactly one of --markdown-file or --html-file is required"));
  }
  // Credentials first: no file is read for a run that cannot publish.
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);

  app::Container& c = *app::current();
  const config::WeChatConfig& settings = c.Config.WeChat;
  wechat::CreateDraftInput input;
  input.Title = title;
  input.Author = firstNonEmpty({cmd.getString("author"), settings.DefaultAuthor});
  input.Digest = cmd.getString("digest");
  input.CoverImage = cmd.getString("cover");
  input.CoverMediaID = cmd.getString("cover-media-id");
  input.UploadImages = !cmd.getBool("no-upload-images");
  if (!markdownFile.empty()) {
    auto text = readArticle(markdownFile, "markdown");
    if (!text) return std::unexpected(text.error());
    input.Markdown = std::move(*text);
    input.MarkdownDir = parentDirectory(markdownFile);
    input.ThemeName = firstNonEmpty({cmd.getString("theme"), settings.DefaultTheme});
    input.ConvertOptions.DarkMode = true;
    input.ConvertOptions.Footnotes = true;
    input.ConvertOptions.Containers = true;
  } else {
    // Ready HTML: no theme, no conversion; its images are found beside it.
    auto text = readArticle(htmlFile, "html");
    if (!text) return std::unexpected(text.error());
    input.HTML = std::move(*text);
    input.MarkdownDir = parentDirectory(htmlFile);
  }
  input.DryRun = cmd.getBool("dry-run");
  // Progress is for a person watching; an agent reading the envelope gets
  // it only when it asks with --verbose.
  int errFd = cmd.errFd();
  if (cmd.getBool("verbose") || isatty(errFd) == 1) {
    input.Progress = [errFd](std::string_view line) { writeProgress(errFd, line); };
  }

  auto draft = c.DraftService->CreateDraft(input);
  if (!draft) return std::unexpected(mapWeChatError(draft.error()));

  output::Map data;
  data["media_id"] = draft->MediaID;
  data["title"] = draft->Title;
  data["digest"] = draft->Digest;
  data["thumb_media_id"] = draft->ThumbMediaID;
  data["uploaded_images"] = imageReport(draft->UploadedImages);
  data["created"] = !draft->DryRun;
  data["warnings"] = textList(draft->Warnings);
  if (!draft->CoverSource.empty()) data["cover_source"] = draft->CoverSource;
  if (draft->DryRun) {
    data["dry_run"] = true;
    data["would_upload"] = plannedReport(draft->Planned);
    data["content_bytes"] = static_cast<int64_t>(draft->ContentBytes);
    data["content_chars"] = static_cast<int64_t>(draft->ContentChars);
  }
  auto written = c.Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    if (!base::trimSpace(text).empty()) return std::string(text);
  }
  return "";
}

std::optional<output::AppError> checkWeChatCredentials() {
  const app::Container& c = *app::current();
  const config::WeChatConfig& w = c.Config.WeChat;
  // Emptiness by length: a blank value counts as given and WeChat judges it.
  if (!w.AccessToken.empty() || (!w.AppID.empty() && !w.AppSecret.empty())) return std::nullopt;
  output::Map details;
  details["config_path"] = c.ConfigLoad ? c.ConfigLoad->UserPath : std::string();
  // The files that were read, so that an empty value in one of them (a
  // project file written by `init --local`) can be found.
  details["loaded_files"] = c.ConfigLoad ? textList(c.ConfigLoad->LoadedFiles) : output::Array{};
  details["env"] = output::Array{"WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN"};
  details["hint"] = kCredentialsHint;
  return output::New(output::kWeChatAuthError, "missing wechat app_id or app_secret")
      .WithDetails(std::move(details));
}

output::AppError mapWeChatError(const base::Error& err) {
  // The message is always the whole text received, not the matched cause's.
  if (err.find<wechat::AuthError>()) return output::New(output::kWeChatAuthError, err.text());
  if (err.find<wechat::NetworkError>()) return output::New(output::kNetworkError, err.text());
  if (err.find<wechat::FileError>()) return output::New(output::kFileNotFound, err.text());
  if (const auto* check = err.find<wechat::CheckError>()) {
    output::Array problems;
    for (const wechat::CheckProblem& p : check->Problems()) {
      output::Record entry;
      entry.emplace_back("field", p.field);
      if (!p.source.empty()) entry.emplace_back("source", p.source);
      entry.emplace_back("message", p.message);
      problems.emplace_back(std::move(entry));
    }
    output::Map details;
    details["problems"] = std::move(problems);
    return output::New(output::kInvalidInput, err.text()).WithDetails(std::move(details));
  }
  if (const auto* api = err.find<wechat::APIError>()) {
    output::AppError mapped = output::New(output::kWeChatAPIError, err.text());
    std::string hint = api->Hint();
    if (hint.empty()) return mapped;
    output::Map details;
    details["errcode"] = api->ErrCode();
    details["errmsg"] = api->ErrMsg();
    details["hint"] = std::move(hint);
    return mapped.WithDetails(std::move(details));
  }
  return output::Wrap(err, output::kInternalError);
}

std::string parentDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return wechat::cleanPath(std::string_view(path).substr(0, slash + 1));
}

std::unique_ptr<Command> newWeChatDraftCreateCmd() {
  auto cmd = std::make_unique<Command>(
      "create", "创建微信公众号草稿（支持 Markdown 自动转换与本地图片上传）");
  cmd->setArgs(NoArgs());
  FlagSet& f = cmd->flags();
  f.addString("title", 0, "", "文章标题（必填）");
  f.addString("markdown-file", 0, "", "Markdown 文件路径（与 --html-file 二选一）");
  f.addString("html-file", 0, "", "HTML 文件路径（与 --markdown-file 二选一）");
  f.addString("theme", 't', "", "主题名（仅 markdown 路径，默认读配置）");
  f.addString("author", 0, "", "作者（默认读配置 wechat.default_author）");
  f.addString("digest", 0, "", "摘要（默认用转换生成的摘要）");
  f.addString("cover", 0, "", "本地封面图路径（上传为 thumb_media_id）");
  f.addString("cover-media-id", 0, "", "已有的封面 media_id（与 --cover 二选一）");
  f.addBool("no-upload-images", 0, false, "禁用正文本地图片自动上传");
  f.addBool("dry-run", 0, false, "只转换并检查，列出将上传与发送的内容，不发出任何请求");
  cmd->setRun(runCreate);
  return cmd;
}

}  // namespace quillo::cli
