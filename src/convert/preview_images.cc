/*
 * Finds each img whose src names a local file, reads that file, and rewrites the src as a data:
 * URI built from pictureMimeType and base64Encode. The helpers decide whether a src is local
 * (hasUrlScheme, isLocal), join relative paths to the base directory (resolve), and let SVG
 * detection skip leading bytes (startsWithMarkup). A failure never stops the walk; it only adds a
 * warning text.
 */
#include "convert/preview_images.h"

#include <cctype>
#include <filesystem>

#include "base/file.h"
#include "base/percent.h"

namespace quillo::convert {
namespace {

// A preview embeds whole pictures; anything bigger than a generous photo is
// more likely a mistake than an illustration, and would bloat the page.
constexpr size_t kMaxImageBytes = 20 * 1024 * 1024;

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
  // A protocol-relative "//host/x.png" has no scheme but still names a remote file, so it is ruled
  // out here.
  return !src.empty() && !src.starts_with("//") && !hasUrlScheme(src);
}

std::string resolve(const std::string& baseDir, const std::string& path) {
  std::filesystem::path p(path);
  // An absolute path or an empty base directory keeps the path as written, so a relative path is
  // then opened against the working directory.
  if (p.is_absolute() || baseDir.empty()) return path;
  return (std::filesystem::path(baseDir) / p).string();
}

bool startsWithMarkup(std::string_view bytes, std::string_view tag) {
  size_t i = 0;
  // An optional three-byte prefix and any whitespace are skipped, and then the tag is compared
  // case-sensitively.
  if (bytes.starts_with("\xEF\xBB\xBF")) i = 3;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  return bytes.substr(i).starts_with(tag);
}

}  // namespace

std::string pictureMimeType(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (b.starts_with("BM")) return "image/bmp";
  if (b.starts_with(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  if (startsWithMarkup(b, "<svg") || startsWithMarkup(b, "<?xml")) {
    // An XML declaration alone is not enough; the bytes must also hold "<svg" somewhere.
    if (b.find("<svg") != std::string_view::npos) return "image/svg+xml";
  }
  return {};
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                 (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    // One leftover byte ends the output in two '=', and two leftover bytes end it in one: "M"
    // gives "TQ==" and "Ma" gives "TWE=".
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::string> embedLocalImages(html::FragmentDoc& doc, const std::string& baseDir) {
  std::vector<std::string> warnings;
  html::Node* root = html::fragmentRoot(doc);
  for (html::Node* n = root; n != nullptr; n = html::nextInSubtree(n, root)) {
    if (!n->isElement("img")) continue;
    const std::string src(html::getAttr(n, "src"));
    if (!isLocal(src)) continue;
    auto bytes = base::readFileLimited(resolve(baseDir, src), kMaxImageBytes);
    // The read is retried only when the file is missing and decoding changes the text, for example
    // "my%20pic.png" read as "my pic.png". If the retry also fails, its error is the one reported.
    if (!bytes && base::isNotExist(bytes.error())) {
      std::string decoded = base::percentDecode(src);
      if (decoded != src) bytes = base::readFileLimited(resolve(baseDir, decoded), kMaxImageBytes);
    }
    if (!bytes) {
      warnings.push_back("preview image not embedded: " + bytes.error().text());
      continue;
    }
    std::string mime = pictureMimeType(*bytes);
    if (mime.empty()) {
      warnings.push_back("preview image not embedded: " + src + ": not a known picture format");
      continue;
    }
    html::setAttr(n, "src", "data:" + mime + ";base64," + base64Encode(*bytes));
  }
  return warnings;
}

}  // namespace quillo::convert
