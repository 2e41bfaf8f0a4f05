#include "wechat/image_source.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "base/file.h"
#include "wechat/limits.h"

namespace quillo::wechat {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The host of an http(s) URL, lower-cased, without port or user part.
std::string urlHost(std::string_view url) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return "";
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? end : end - start);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    authority = authority.substr(0, colon);
  }
  std::string host(authority);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

base::Error systemError(const std::string& op, int err) {
  return base::makeError<base::SystemError>(op + ": " + base::errnoText(err), err);
}

}  // namespace

ImageSourceKind classifyImageSource(std::string_view source) {
  if (startsWithNoCase(source, "data:")) return ImageSourceKind::kData;
  if (startsWithNoCase(source, "http://") || startsWithNoCase(source, "https://")) {
    std::string host = urlHost(source);
    for (std::string_view wechatHost : kWeChatImageHosts) {
      if (host == wechatHost) return ImageSourceKind::kWeChatHosted;
    }
    return ImageSourceKind::kRemote;
  }
  return ImageSourceKind::kLocal;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::expected<std::string, base::Error> readRegularFile(const std::string& path, size_t maxBytes) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a
  // writer before the type check below could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(systemError("open " + path, errno));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return std::unexpected(systemError("stat " + path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return std::unexpected(base::errorf("%s: not a regular file", path.c_str()));
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return std::unexpected(base::errorf("%s: %lld bytes, more than %zu", path.c_str(),
                                        static_cast<long long>(st.st_size), maxBytes));
  }
  std::string content;
  content.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return std::unexpected(systemError("read " + path, err));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (content.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      return std::unexpected(base::errorf("%s: more than %zu bytes", path.c_str(), maxBytes));
    }
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

std::expected<std::string, base::Error> decodeDataURI(std::string_view uri, size_t maxBytes) {
  size_t comma = uri.find(',');
  if (!startsWithNoCase(uri, "data:") || comma == std::string_view::npos) {
    return std::unexpected(base::newError("malformed data: URI (no comma)"));
  }
  std::string_view meta = uri.substr(5, comma - 5);
  std::string payload = percentDecode(uri.substr(comma + 1));
  bool base64 = meta.size() >= 7 && strncasecmp(meta.data() + meta.size() - 7, ";base64", 7) == 0;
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
  if (clean.size() % 4 != 0) {
    return std::unexpected(base::newError("malformed data: URI (base64 length)"));
  }
  if (clean.size() / 4 * 3 > maxBytes + 2) {
    return std::unexpected(base::errorf("data: URI holds more than %zu bytes", maxBytes));
  }
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return std::unexpected(base::newError("malformed data: URI (invalid base64)"));
  // EVP_DecodeBlock counts padding as zero bytes.
  size_t padding = 0;
  if (clean.ends_with("==")) {
    padding = 2;
  } else if (clean.ends_with('=')) {
    padding = 1;
  }
  out.resize(static_cast<size_t>(n) - padding);
  if (out.size() > maxBytes) {
    return std::unexpected(base::errorf("data: URI holds more than %zu bytes", maxBytes));
  }
  return out;
}

}  // namespace quillo::wechat
