/*
 * Finds the existing file an image source names, either as written or under the Markdown
 * directory.
 */
#include "wechat/image_upload.h"

#include "base/path.h"

namespace quillo::wechat {

std::string resolveImagePath(const std::string& source, const std::string& markdownDir) {
  // An absolute path is only checked for existence and is never joined to markdownDir.
  if (source.starts_with('/')) return base::fileExists(source) ? source : "";
  if (base::fileExists(source)) return source;
  if (!markdownDir.empty()) {
    std::string joined = base::joinPath(markdownDir, source);
    if (base::fileExists(joined)) return joined;
  }
  return "";
}

}  // namespace quillo::wechat
