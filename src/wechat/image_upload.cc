#include "wechat/image_upload.h"

#include <sys/stat.h>

#include <string_view>

namespace quillo::wechat {

namespace {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, pos)) {
    out.append(text, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(text, pos);
  return out;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

bool fileExists(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return cleanPath(dir + "/" + name);
}

std::string resolveImagePath(const std::string& source, const std::string& markdownDir) {
  if (source.starts_with('/')) return fileExists(source) ? source : "";
  if (fileExists(source)) return source;
  if (!markdownDir.empty()) {
    std::string joined = joinPath(markdownDir, source);
    if (fileExists(joined)) return joined;
  }
  return "";
}

ImageUploadResult uploadAndReplaceImages(WeChatClient& client, std::string html,
                                         const std::vector<std::string>& sources,
                                         const std::string& markdownDir) {
  ImageUploadResult result{std::move(html), {}, {}};
  for (const std::string& source : sources) {
    // Only the exact lower-case schemes count as remote; anything else is
    // tried as a local path.
    if (source.starts_with("http://") || source.starts_with("https://")) {
      result.images.push_back({source, "", true, "remote image"});
      continue;
    }
    std::string path = resolveImagePath(source, markdownDir);
    if (path.empty()) {
      result.images.push_back({source, "", true, "file not found"});
      continue;
    }
    auto url = client.UploadContentImage(path);
    if (!url) {
      result.error = url.error();
      return result;
    }
    // A plain text replacement over the whole body: the source may appear in
    // attributes other than src as well.
    result.html = replaceAll(result.html, source, *url);
    result.images.push_back({source, *url, false, ""});
  }
  return result;
}

}  // namespace quillo::wechat
