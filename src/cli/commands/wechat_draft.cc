// `quillo wechat draft create`: checks its flags and the credentials before
// reading anything, hands the article to the draft service and answers with
// the draft's media ID and the image report.
#include "cli/commands/wechat_draft.h"

#include <unistd.h>

#include "app/container.h"
#include "base/descriptor.h"
#include "base/file.h"
#include "base/path.h"
#include "base/utf8.h"
#include "cli/commands/article_input.h"
#include "cli/commands/commands.h"
#include "cli/commands/markdown_source.h"
#include "cli/commands/node_value.h"
#include "cli/commands/own_file_check.h"
#include "cli/commands/theme_choice.h"
#include "output/codes.h"
#include "wechat/draft_service.h"
#include "wechat/errors.h"

namespace quillo::cli {

namespace {

constexpr char kTitleRequired[] =
    "--title is required: the article gives no title in its front matter nor a level-one "
    "heading";

constexpr char kCredentialsHint[] =
    "运行 quillo config set wechat.app_id <id> 与 wechat.app_secret <secret>，或设置对应环境变量。";

// The article file's text; a missing file and other read failures are told
// apart because callers fix them differently. quillo's own files are never
// read: the secret would go out as an article.
std::expected<std::string, output::AppError> readArticle(const std::string& path,
                                                         const char* kind) {
  if (auto own = refuseOwnFile(path, "input file"); !own) return std::unexpected(own.error());
  auto text = base::readFile(path);
  if (text) return std::move(*text);
  if (base::isNotExist(text.error())) {
    return std::unexpected(
        output::Newf(output::kFileNotFound, "%s file not found: %s", kind, path.c_str()));
  }
  return std::unexpected(output::New(output::kInvalidInput, text.error().text()));
}

// The Markdown of --stdin, else of --markdown-file.
std::expected<std::string, output::AppError> readArticleText(const Command& cmd,
                                                             const std::string& markdownFile) {
  if (!cmd.getBool("stdin")) return readArticle(markdownFile, "markdown");
  auto source = readMarkdownSource(cmd, "", true);
  if (!source) return std::unexpected(source.error());
  return std::move(source->markdown);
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
  (void)base::writeAll(fd, text);  // progress is a courtesy: a closed stderr is no failure
}

// A path in front matter is relative to the article, not to the working
// directory; URLs and absolute paths stay as written.
std::string articleRelative(const std::string& path, const std::string& articleDir) {
  if (path.empty() || path.front() == '/' || path.find("://") != std::string::npos) return path;
  return articleDir == "." ? path : articleDir + "/" + path;
}

Result runCreate(Command& cmd, const std::vector<std::string>&) {
  const std::string& title = cmd.getString("title");
  const std::string& markdownFile = cmd.getString("markdown-file");
  // A Markdown article may name its own title; anything else needs the flag,
  // which is known to be missing before anything is read.
  if (base::trimSpace(title).empty() && markdownFile.empty() && !cmd.getBool("stdin")) {
    return std::unexpected(output::New(output::kInvalidInput, kTitleRequired));
  }
  if (auto mistake = articleSourceMistake(cmd)) return std::unexpected(*mistake);
  // Credentials first: no file is read for a run that cannot publish.
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);

  auto article = readDraftArticleInput(cmd);
  if (!article) return std::unexpected(article.error());
  wechat::CreateDraftInput& input = article->input;
  input.DryRun = cmd.getBool("dry-run");
  input.UpdateExisting = cmd.getBool("update-existing");
  reportProgress(cmd, input);

  app::Container& c = *app::current();
  auto draft = c.DraftService->CreateDraft(input);
  if (!draft) return std::unexpected(mapDraftError(draft.error()));

  output::Map data = draftReport(*draft, *article);
  data["created"] = !draft->DryRun && !draft->Updated;
  data["updated"] = draft->Updated;
  auto written = c.Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

std::expected<DraftArticleInput, output::AppError> readDraftArticleInput(Command& cmd) {
  const std::string& markdownFile = cmd.getString("markdown-file");
  const std::string& htmlFile = cmd.getString("html-file");
  const app::Container& c = *app::current();
  const config::WeChatConfig& settings = c.Config.WeChat;
  DraftArticleInput article;
  wechat::CreateDraftInput& input = article.input;
  markdown::FrontMatter meta;
  const bool fromStdin = cmd.getBool("stdin");
  if (!markdownFile.empty() || fromStdin) {
    std::expected<std::string, output::AppError> text = readArticleText(cmd, markdownFile);
    if (!text) return std::unexpected(text.error());
    auto read = readArticleInput(cmd, *text, c);
    if (!read) return std::unexpected(read.error());
    article.hasFrontMatter = read->HasFrontMatter;
    article.titleSource = read->TitleSource;
    input.Title = read->Title;
    meta = std::move(read->Meta);
    input.Convert = std::move(read->Convert);
    // Text has no folder of its own: its images are found where the caller says.
    input.MarkdownDir = fromStdin ? firstNonEmpty({cmd.getString("base-dir"), "."})
                                  : base::dirName(markdownFile);
  } else {
    // Ready HTML: no theme, no conversion; its images are found beside it.
    auto text = readArticle(htmlFile, "html");
    if (!text) return std::unexpected(text.error());
    input.HTML = std::move(*text);
    input.MarkdownDir = base::dirName(htmlFile);
    if (!base::trimSpace(cmd.getString("title")).empty()) {
      input.Title = cmd.getString("title");
      article.titleSource = "flag";
    }
  }
  article.meta = meta.All;
  input.TitleFromHeading = input.Title.empty();

  // Flags win over front matter, front matter over configuration.
  auto pick = [](const std::string& flag, const std::optional<std::string>& fromMeta) {
    return firstNonEmpty({flag, fromMeta.value_or("")});
  };
  input.Author =
      firstNonEmpty({pick(cmd.getString("author"), meta.Author), settings.DefaultAuthor});
  // The built-in default signs an article with the program's name, which
  // nobody wants published; only the configured author is allowed to be it.
  if (input.Author == config::kDefaultAuthor &&
      pick(cmd.getString("author"), meta.Author).empty()) {
    article.warnings.push_back(
        "the author is the built-in default \"quillo\": give the article's author, or "
        "configure wechat.default_author");
  }
  input.Digest = pick(cmd.getString("digest"), meta.Digest);
  input.CoverMediaID = pick(cmd.getString("cover-media-id"), meta.CoverMediaID);
  if (!cmd.getString("cover").empty()) {
    input.CoverImage = cmd.getString("cover");
  } else if (meta.Cover && input.CoverMediaID.empty()) {
    input.CoverImage = articleRelative(*meta.Cover, input.MarkdownDir);
  }
  input.SourceURL = pick(cmd.getString("source-url"), meta.SourceURL);
  input.UploadImages = !cmd.getBool("no-upload-images");
  input.Verify = !cmd.getBool("no-verify");
  if (cmd.getBool("allow-private-images") || settings.AllowPrivateImages) {
    input.Fetch = wechat::RemoteFetchOptions{};
    input.Fetch->allowPrivate = true;
  }
  return article;
}

output::Map draftReport(const wechat::CreateDraftResult& draft, const DraftArticleInput& article) {
  output::Map data;
  data["media_id"] = draft.MediaID;
  data["title"] = draft.Title;
  data["title_source"] = draft.TitleFromHeading ? std::string("heading") : article.titleSource;
  data["digest"] = draft.Digest;
  data["thumb_media_id"] = draft.ThumbMediaID;
  data["uploaded_images"] = imageReport(draft.UploadedImages);
  std::vector<std::string> warnings = article.warnings;
  warnings.insert(warnings.end(), draft.Warnings.begin(), draft.Warnings.end());
  data["warnings"] = textList(warnings);
  if (article.hasFrontMatter) data["meta"] = nodeToValue(article.meta);
  if (!draft.CoverSource.empty()) data["cover_source"] = draft.CoverSource;
  if (!draft.DryRun) data["verified"] = draft.Verified;
  if (draft.DryRun) {
    data["dry_run"] = true;
    data["would_upload"] = plannedReport(draft.Planned);
    data["content_bytes"] = static_cast<int64_t>(draft.ContentBytes);
    data["content_chars"] = static_cast<int64_t>(draft.ContentChars);
  }
  return data;
}

void reportProgress(Command& cmd, wechat::CreateDraftInput& input) {
  int errFd = cmd.errFd();
  // --quiet wins over both: a script that asks for silence gets it.
  if (cmd.getBool("quiet")) return;
  if (cmd.getBool("verbose") || isatty(errFd) == 1) {
    input.Progress = [errFd](std::string_view line) { writeProgress(errFd, line); };
  }
}

output::AppError mapDraftError(const base::Error& err) {
  if (err.is(wechat::ErrTitleRequired)) return output::New(output::kInvalidInput, kTitleRequired);
  return mapWeChatError(err);
}

std::optional<output::AppError> articleSourceMistake(const Command& cmd) {
  const int given = (cmd.getString("markdown-file").empty() ? 0 : 1) +
                    (cmd.getString("html-file").empty() ? 0 : 1) + (cmd.getBool("stdin") ? 1 : 0);
  if (given != 1) {
    return output::New(output::kInvalidInput,
                       "exactly one of --markdown-file, --html-file or --stdin is required");
  }
  if (!cmd.getString("base-dir").empty() && !cmd.getBool("stdin")) {
    return output::New(output::kInvalidInput,
                       "--base-dir is for --stdin: a file's images are found beside it");
  }
  return std::nullopt;
}

void addArticleFlags(FlagSet& f) {
  f.addString("title", 0, "", "文章标题（Front Matter 的 title 或一级标题可提供时可省略）");
  f.addString("markdown-file", 0, "", "Markdown 文件路径（与 --html-file 二选一）");
  f.addString("html-file", 0, "", "HTML 文件路径（与 --markdown-file 二选一）");
  f.addBool("stdin", 0, false, "从 stdin 读取 Markdown（代替 --markdown-file）");
  f.addString("base-dir", 0, "", "stdin 文章中本地图片与封面的所在目录（默认当前目录）");
  f.addString("theme", 't', "", "主题名（仅 markdown 路径，默认读 Front Matter 或配置）");
  f.addString("author", 0, "", "作者（默认读 Front Matter 或配置 wechat.default_author）");
  f.addString("digest", 0, "", "摘要（默认读 Front Matter 或用转换生成的摘要）");
  f.addString("cover", 0, "", "本地封面图路径（上传为 thumb_media_id）");
  f.addString("cover-media-id", 0, "", "已有的封面 media_id（与 --cover 二选一）");
  f.addString("source-url", 0, "", "原文链接（content_source_url，默认读 Front Matter）");
  f.addBool("no-upload-images", 0, false, "禁用正文本地图片自动上传");
  f.addBool("allow-private-images", 0, false,
            "允许从本机回环与内网地址下载远程图片（默认拒绝；也可配置 wechat.allow_private_images）");
  f.addBool("dry-run", 0, false, "只转换并检查，列出将上传与发送的内容，不发出任何请求");
  f.addBool("no-verify", 0, false, "发送后不回读草稿核对微信保存的内容");
  addArticleSwitchFlags(f);
}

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
  if (auto mistake = articleMistake(err)) return *mistake;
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
    std::string hint = api->Hint();
    if (hint.empty()) return output::New(output::kWeChatAPIError, err.text());
    return apiErrorWithHint(err, std::move(hint));
  }
  return output::Wrap(err, output::kInternalError);
}

output::AppError apiErrorWithHint(const base::Error& err, std::string hint) {
  const auto* api = err.find<wechat::APIError>();
  std::string message = err.text();
  // The message carries the code's general hint; where the caller knows
  // better, both say the same thing.
  if (api != nullptr) {
    const std::string general = "; hint: " + api->Hint();
    if (size_t at = message.find(general); !api->Hint().empty() && at != std::string::npos) {
      message.replace(at, general.size(), "; hint: " + hint);
    } else if (message.find("; hint: " + hint) == std::string::npos) {
      message += "; hint: " + hint;
    }
  }
  output::Map details;
  if (api != nullptr) {
    details["errcode"] = api->ErrCode();
    details["errmsg"] = api->ErrMsg();
  }
  details["hint"] = std::move(hint);
  return output::New(output::kWeChatAPIError, message).WithDetails(std::move(details));
}

std::unique_ptr<Command> newWeChatDraftCreateCmd() {
  auto cmd = std::make_unique<Command>(
      "create", "创建微信公众号草稿（支持 Markdown 自动转换与本地图片上传）");
  cmd->setArgs(NoArgs());
  addArticleFlags(cmd->flags());
  cmd->flags().addBool("update-existing", 0, false,
                       "已有同标题草稿时更新它而不是新建一份（重试不留重复草稿）");
  cmd->setRun(runCreate);
  return cmd;
}

}  // namespace quillo::cli
