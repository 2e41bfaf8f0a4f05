/*
 * Builds each record as one text line, time first, then level and msg, then the attributes in the
 * order given, and writes it whole to the logger's descriptor. Values that could break the
 * key=value layout go through base::quote. The level filter runs before any formatting, so a
 * dropped record costs no clock read or string building.
 */
#include "app/logger.h"

#include <chrono>
#include <ctime>

#include "base/descriptor.h"
#include "base/error.h"
#include "base/utf8.h"

namespace quillo::app::logging {

namespace {

// Empty text, invalid UTF-8, and any control character, space of any kind, '=', '"' or DEL is
// quoted, so a reader can still split the line on blanks and on the first '='.
bool needsQuoting(std::string_view s) {
  if (s.empty() || !base::isValidUtf8(s)) return true;
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = base::decodeUtf8(s, pos);
    if (cp <= ' ' || cp == '=' || cp == '"' || cp == 0x7f || base::isUnicodeSpace(cp)) return true;
  }
  return false;
}

void appendValue(std::string& line, std::string_view value) {
  if (needsQuoting(value)) {
    line += base::quote(value);
  } else {
    line += value;
  }
}

// Local time with milliseconds and the zone offset ("Z" in UTC).
std::string timestamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  out += base::format(".%03d", static_cast<int>(ms % 1000));
  // tm_gmtoff is seconds east of UTC: 19800 becomes 330 minutes and prints as +05:30, and -18000
  // becomes -300 and prints as -05:00.
  long offset = tm.tm_gmtoff / 60;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  return out + base::format("%c%02ld:%02ld", sign, offset / 60, offset % 60);
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::kDebug:
      return "DEBUG";
    case Level::kInfo:
      return "INFO";
    case Level::kWarn:
      return "WARN";
    case Level::kError:
      return "ERROR";
  }
  // Reached only for a value outside the four enumerators.
  return "INFO";
}

void Logger::log(Level level, std::string_view msg, const Attrs& attrs) {
  if (!enabled(level)) return;
  std::string line = "time=" + timestamp() + " level=" + std::string(levelName(level)) + " msg=";
  appendValue(line, msg);
  for (const auto& [key, value] : attrs) {
    line += ' ';
    appendValue(line, key);
    line += '=';
    appendValue(line, value);
  }
  line += '\n';
  // The line is fully formatted before the lock is taken, so only the write itself is serialized
  // between threads.
  std::lock_guard lock(mu_);
  // Logging is best effort: a failed write is dropped, never reported.
  (void)base::writeAll(fd_, line);
}

std::shared_ptr<Logger> New(bool quiet, bool verbose, int fd) {
  Level level = quiet ? Level::kError : verbose ? Level::kDebug : Level::kInfo;
  return std::make_shared<Logger>(level, fd < 0 ? 2 : fd);
}

}  // namespace quillo::app::logging
