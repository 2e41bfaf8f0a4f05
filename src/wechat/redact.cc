/*
 * Hides secrets in outside text in two passes: stripUrlPaths cuts each URL down to scheme and
 * host, then redactValues replaces the listed values.
 */
#include "wechat/redact.h"

#include <cctype>

namespace quillo::wechat {

namespace {

bool endsUrl(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' ||
         c == '>' || c == '`';
}

std::string stripUrlPaths(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t mark = text.find("://", pos);
    if (mark == std::string::npos) break;
    size_t hostStart = mark + 3;
    size_t end = hostStart;
    while (end < text.size() && !endsUrl(text[end])) ++end;
    size_t hostEnd = hostStart;
    while (hostEnd < end && text[hostEnd] != '/' && text[hostEnd] != '?' && text[hostEnd] != '#') {
      ++hostEnd;
    }
    // A user:password@ before the host is dropped as well.
    size_t at = text.rfind('@', hostEnd);
    size_t keepFrom = (at != std::string::npos && at >= hostStart) ? at + 1 : hostStart;
    out.append(text, pos, hostStart - pos);
    out.append(text, keepFrom, hostEnd - keepFrom);
    // The path, query and fragment are skipped up to the first space, quote, angle bracket or
    // backtick.
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

std::string redactSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
  return redactValues(stripUrlPaths(text), secrets);
}

std::string redactValues(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    // The search resumes past the 10 characters of "[redacted]", so a secret that also occurs
    // inside that marker is not replaced again and again.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
      text.replace(at, secret.size(), "[redacted]");
    }
  }
  return text;
}

}  // namespace quillo::wechat
