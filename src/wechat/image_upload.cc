#include "wechat/image_upload.h"

#include <sys/stat.h>

#include <string_view>

namespace quillo::wechat {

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

}  // namespace quillo::wechat
