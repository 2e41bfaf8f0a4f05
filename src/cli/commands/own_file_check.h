// The one check every command makes before it reads an article or writes an
// output: the path must not be one of quillo's own files.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "output/app_error.h"

namespace quillo::cli {

// INVALID_INPUT "<role> is quillo's <kind>: <path>" (role "input file",
// "output file" or "theme file"; kind "configuration", "access token cache", "upload
// cache") when `path` is one of quillo's own files for this run's
// configuration (config/own_files.h). The message names the path only: the
// file's content is never read here.
std::expected<void, output::AppError> refuseOwnFile(const std::string& path, std::string_view role);

}  // namespace quillo::cli
