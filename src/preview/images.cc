/*
 * Walks every node of the parsed fragment. For each <img> whose src is local, it reads the file up
 * to kMaxImageBytes, recognises its picture format from the bytes, and rewrites src as a base64
 * data: URI. A read that fails because the path does not exist is retried once with the
 * percent-decoded src, when decoding changes it. Any other failure, or bytes of no known format,
 * leaves src untouched and adds one warning.
 */
#include "preview/images.h"

#include <cctype>
#include <filesystem>

#include "base/base64.h"
#include "base/file.h"
#include "base/image_type.h"
#include "base/percent.h"

namespace quillo::preview {
namespace {

// A preview embeds whole pictures; anything bigger than a generous photo is
// more likely a mistake than an illustration, and would bloat the page.
constexpr size_t kMaxImageBytes = 20 * 1024 * 1024;

// A scheme is a letter, then letters, digits, +, - or . up to a colon: "data:" and "https:"
// qualify, while "img/a:b.png" meets the slash first and counts as local.
bool hasUrlScheme(std::string_view src) {
  if (src.empty() || !std::isalpha(static_cast<unsigned char>(src[0]))) return false;
  for (char c : src.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

bool isLocal(std::string_view src) {
  return !src.empty() && !src.starts_with("//") && !hasUrlScheme(src);
}

std::string resolve(const std::string& baseDir, const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute() || baseDir.empty()) return path;
  return (std::filesystem::path(baseDir) / p).string();
}

}  // namespace

std::vector<std::string> embedLocalImages(html::FragmentDoc& doc, const std::string& baseDir) {
  std::vector<std::string> warnings;
  html::Node* root = html::fragmentRoot(doc);
  for (html::Node* n = root; n != nullptr; n = html::nextInSubtree(n, root)) {
    if (!n->isElement("img")) continue;
    const std::string src(html::getAttr(n, "src"));
    if (!isLocal(src)) continue;
    auto bytes = base::readFileLimited(resolve(baseDir, src), kMaxImageBytes);
    if (!bytes && base::isNotExist(bytes.error())) {
      std::string decoded = base::percentDecode(src);
      if (decoded != src) bytes = base::readFileLimited(resolve(baseDir, decoded), kMaxImageBytes);
    }
    if (!bytes) {
      warnings.push_back("preview image not embedded: " + bytes.error().text());
      continue;
    }
    std::string mime(base::mimeType(base::sniffImageType(*bytes)));
    if (mime.empty()) {
      warnings.push_back("preview image not embedded: " + src + ": not a known picture format");
      continue;
    }
    html::setAttr(n, "src", "data:" + mime + ";base64," + base::base64Encode(*bytes));
  }
  return warnings;
}

}  // namespace quillo::preview
