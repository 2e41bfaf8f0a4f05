/*
 * Handles paths as text. cleanPath splits on slashes and rebuilds the path from a stack of
 * elements. joinPath and dirName pass their result through cleanPath. Only fileExists asks the
 * file system.
 */
#include "base/path.h"

#include <sys/stat.h>

#include <vector>

namespace quillo::base {

std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // Using <= visits the piece after the last slash too; pos becomes size + 1 and ends the loop.
  // For "a/b" the pieces are "a" and "b".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the element before it unless that element is itself a kept ".."; "a/../.."
      // gives "..", and "../../x" stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  // A rooted path keeps its slash even with nothing after it, so "/.." gives "/" and not ".".
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string dirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so a top-level path keeps its root: "/a" cleans "/" to "/", where cutting
  // before the slash would give "" and so ".".
  return cleanPath(path.substr(0, slash + 1));
}

bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace quillo::base
