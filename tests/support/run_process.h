// Runs the built program as a child process for end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillo::testing {

struct ProcessResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ProcessOptions {
  std::string workDir;                                 // empty: inherit
  std::map<std::string, std::optional<std::string>> env;  // set, or unset when nullopt
  bool clearEnv = false;                               // start from an empty environment
  std::string stdinData;
};

// Runs `program` with `args` and waits for it.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// Runs the quillo binary under test.
ProcessResult runQuillo(const std::vector<std::string>& args, const ProcessOptions& options = {});

// A fresh temporary directory, removed with its contents when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to path()/relative, creating parent directories.
  std::string write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

std::string readAll(const std::string& path);

}  // namespace quillo::testing
