#include "wechat/image_url.h"

#include <algorithm>

#include "base/ascii.h"
#include "wechat/limits.h"

namespace quillo::wechat {

namespace {

// Far beyond WeChat's URLs (about 150 bytes); a longer one is not theirs.
constexpr size_t kMaxURLBytes = 2048;
// How much of a refused URL an error shows.
constexpr size_t kShownBytes = 120;

// RFC 3986 characters: unreserved, reserved and '%'. Quotes other than the
// apostrophe, angle brackets, backslashes, spaces and control characters are
// never part of WeChat's URLs.
bool isURLCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
  return kOthers.find(c) != std::string_view::npos;
}

// The URL for an error text: printable ASCII kept, other bytes as \xNN,
// long ones cut.
std::string shown(std::string_view url) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : url.substr(0, kShownBytes)) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (url.size() > kShownBytes) out += "...";
  return out;
}

std::string hostList() {
  std::string out;
  for (std::string_view host : kWeChatImageHosts) {
    if (!out.empty()) out += ", ";
    out += host;
  }
  return out;
}

base::Error refused(std::string_view url, const char* why) {
  return base::errorf(
      "image url \"%s\" %s; only https URLs on WeChat's image hosts (%s) go into "
      "a draft",
      shown(url).c_str(), why, hostList().c_str());
}

}  // namespace

std::expected<std::string, base::Error> wechatImageURL(std::string_view url) {
  if (url.size() > kMaxURLBytes) return std::unexpected(refused(url, "is too long"));
  std::string_view rest;
  if (base::startsWithIgnoreAsciiCase(url, "https://")) {
    rest = url.substr(8);
  } else if (base::startsWithIgnoreAsciiCase(url, "http://")) {
    rest = url.substr(7);
  } else {
    return std::unexpected(refused(url, "is not an http(s) URL"));
  }
  if (!std::all_of(rest.begin(), rest.end(), isURLCharacter)) {
    return std::unexpected(refused(url, "holds characters that URLs do not"));
  }
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  for (std::string_view host : kWeChatImageHosts) {
    if (base::equalsIgnoreAsciiCase(authority, host)) {
      return "https://" + std::string(host) + std::string(path);
    }
  }
  return std::unexpected(refused(url, "is not on WeChat's image hosts"));
}

}  // namespace quillo::wechat
