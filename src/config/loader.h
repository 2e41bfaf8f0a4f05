// Loading the configuration of a run: built-in defaults, then the user and
// project files (or one explicit file), then the environment.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/store.h"

namespace quillo::config {

struct LoadResult {
  quillo::config::Config Config;         // the decoded configuration
  Store K;                               // every loaded key with the type its layer gave it
  std::vector<std::string> LoadedFiles;  // files read, in order, paths as formed
  std::string UserPath;                  // the explicit path when given, else the user file path
  std::string ProjectPath;               // the project file path, empty with an explicit path
};

// Loads the layered configuration. With `explicitPath` only that file is read
// and it must exist ("config file not found: <path>"). Without it the user
// file and then the project file are read when present. Environment
// variables WECHAT_APP_ID, WECHAT_APP_SECRET, WECHAT_ACCESS_TOKEN,
// WECHAT_AUTHOR and WECHAT_THEME override the files when set and not empty.
// Likewise an empty (or null) wechat.app_id, wechat.app_secret or
// wechat.access_token in a file leaves a non-empty value of a lower layer.
// Any failure stops the load: "load config <path>: ...",
// "resolve user config path: ...", "unmarshal config: ...".
std::expected<LoadResult, base::Error> Load(const std::string& explicitPath);

}  // namespace quillo::config
