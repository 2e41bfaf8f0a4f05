// The diagnostic logger: one text line of key=value pairs per record on a
// stream (standard error by default), records below the level dropped.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::app::logging {

enum class Level { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };

// "DEBUG", "INFO", "WARN", "ERROR".
std::string_view levelName(Level level);

using Attrs = std::vector<std::pair<std::string, std::string>>;

class Logger {
 public:
  Logger(Level level, int fd) : level_(level), fd_(fd) {}

  Level level() const { return level_; }
  bool enabled(Level level) const { return level >= level_; }

  // time=<RFC 3339, milliseconds> level=<LEVEL> msg=<message> <key>=<value>...
  // Texts with blanks, '=', quotes or control characters are quoted.
  void log(Level level, std::string_view msg, const Attrs& attrs = {});
  void debug(std::string_view msg, const Attrs& attrs = {}) { log(Level::kDebug, msg, attrs); }
  void info(std::string_view msg, const Attrs& attrs = {}) { log(Level::kInfo, msg, attrs); }
  void warn(std::string_view msg, const Attrs& attrs = {}) { log(Level::kWarn, msg, attrs); }
  void error(std::string_view msg, const Attrs& attrs = {}) { log(Level::kError, msg, attrs); }

 private:
  Level level_;
  int fd_;
  std::mutex mu_;  // one record is one uninterrupted line
};

// Level error when quiet (quiet wins), else debug when verbose, else info.
// A negative fd means standard error.
std::shared_ptr<Logger> New(bool quiet, bool verbose, int fd = -1);

}  // namespace quillo::app::logging
