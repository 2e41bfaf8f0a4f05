/*
 * Turns an image reference from a document into bytes for upload. classifyImageSource sorts a
 * source string into four kinds: inline data, a URL on a listed WeChat image host, another remote
 * URL, or a local path. decodeDataURI produces bytes for the data kind and readRegularFile for the
 * local one. Each refuses anything over maxBytes and reports failures as base::Error values.
 */
#include "wechat/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/descriptor.h"
#include "base/file.h"
#include "wechat/limits.h"

namespace quillo::wechat {

namespace {

// The host of an http(s) URL, lower-cased, without port or user part.
std::string urlHost(std::string_view url) {
  // Without a scheme separator there is no host, so the result is empty and matches no WeChat
  // host.
  size_t start = url.find("://");
  if (start == std::string_view::npos) return "";
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  // The authority runs up to the first '/', '?' or '#', or to the end of the string.
  std::string_view authority = url.substr(start, end == std::string_view::npos ? end : end - start);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A ']' marks a bracketed IPv6 literal, whose colons are not a port separator, so such an
  // authority is kept whole, port included.
  if (size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    authority = authority.substr(0, colon);
  }
  std::string host(authority);
  base::asciiLowerInPlace(host);
  return host;
}

}  // namespace

ImageSourceKind classifyImageSource(std::string_view source) {
  if (base::startsWithIgnoreAsciiCase(source, "data:")) return ImageSourceKind::kData;
  if (base::startsWithIgnoreAsciiCase(source, "http://") ||
      base::startsWithIgnoreAsciiCase(source, "https://")) {
    std::string host = urlHost(source);
    for (std::string_view wechatHost : kWeChatImageHosts) {
      // Hosts must be exactly equal, so a subdomain of a listed host is classed as kRemote.
      if (host == wechatHost) return ImageSourceKind::kWeChatHosted;
    }
    return ImageSourceKind::kRemote;
  }
  // Anything without one of the three prefixes, including other URL schemes, is treated as a local
  // path.
  return ImageSourceKind::kLocal;
}

std::expected<std::string, base::Error> readRegularFile(const std::string& path, size_t maxBytes) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a
  // writer before the type check below could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(base::systemError("open " + path, errno));
  struct stat st;
  // fstat inspects the opened descriptor, so the checks below apply to the very file that is read,
  // not to whatever the path names later.
  if (fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    close(fd);
    return std::unexpected(base::systemError("stat " + path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return std::unexpected(base::errorf("%s: not a regular file", path.c_str()));
  }
  // Rejecting by the measured size avoids reading an oversized file at all. readAll still gets
  // maxBytes as its own cap.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return std::unexpected(base::errorf("%s: %lld bytes, more than %zu", path.c_str(),
                                        static_cast<long long>(st.st_size), maxBytes));
  }
  auto content = base::readAll(fd, path, maxBytes);
  close(fd);
  // The file may have grown since it was measured.
  if (!content && content.error().find<base::FileTooLargeError>() != nullptr) {
    return std::unexpected(base::errorf("%s: more than %zu bytes", path.c_str(), maxBytes));
  }
  return content;
}

std::expected<std::string, base::Error> decodeDataURI(std::string_view uri, size_t maxBytes) {
  // The first comma ends the metadata, and any later commas belong to the payload.
  size_t comma = uri.find(',');
  if (!base::startsWithIgnoreAsciiCase(uri, "data:") || comma == std::string_view::npos) {
    return std::unexpected(base::newError("malformed data: URI (no comma)"));
  }
  std::string_view meta = uri.substr(5, comma - 5);
  // Both branches use the percent-decoded payload.
  std::string payload = percentDecode(uri.substr(comma + 1));
  bool base64 = base::endsWithIgnoreAsciiCase(meta, ";base64");
  if (!base64) {
    if (payload.size() > maxBytes) {
      return std::unexpected(base::errorf("data: URI holds more than %zu bytes", maxBytes));
    }
    return payload;
  }
  std::string clean;
  for (char c : payload) {
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  }
  // Once whitespace is removed, base64 text must come in whole four-character groups.
  if (clean.size() % 4 != 0) {
    return std::unexpected(base::newError("malformed data: URI (base64 length)"));
  }
  // Each group decodes to at most 3 bytes, and padding removes up to 2 from the last group, hence
  // maxBytes + 2. This bounds the size before decoding. With maxBytes 4, "AAAAAAA=" estimates 6
  // and passes here, then decodes to 5 bytes and is refused by the exact check below.
  if (clean.size() / 4 * 3 > maxBytes + 2) {
    return std::unexpected(base::errorf("data: URI holds more than %zu bytes", maxBytes));
  }
  auto out = base::base64Decode(clean);
  if (!out) return std::unexpected(base::newError("malformed data: URI (invalid base64)"));
  if (out->size() > maxBytes) {
    return std::unexpected(base::errorf("data: URI holds more than %zu bytes", maxBytes));
  }
  return std::move(*out);
}

}  // namespace quillo::wechat
