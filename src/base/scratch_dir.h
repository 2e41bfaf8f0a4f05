// A private folder for the files of one run of a helper program.
#pragma once

#include <string>

#include "base/error.h"

namespace quillo::base {

// A scratch directory of this user, removed with everything in it when the
// object goes out of scope.
class ScratchDir {
 public:
  // Creates the directory under the system's temporary folder; `path()` is
  // empty and `error()` gives the system's reason when that failed.
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  const Error& error() const { return error_; }

 private:
  std::string path_;
  Error error_;
};

}  // namespace quillo::base
