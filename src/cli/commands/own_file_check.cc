/*
 * Turns the lookup of config/own_files.h into the INVALID_INPUT refusal shared by input, output
 * and theme paths, using this run's configured path when a container exists and an empty one
 * otherwise.
 */
#include "cli/commands/own_file_check.h"

#include "app/container.h"
#include "config/own_files.h"
#include "output/codes.h"

namespace quillo::cli {

std::expected<void, output::AppError> refuseOwnFile(const std::string& path,
                                                    std::string_view role) {
  const app::Container* container = app::current();
  config::OwnFile kind = config::ownFileAt(path, container ? container->ConfigPath : "");
  if (kind == config::OwnFile::kNone) return {};
  return std::unexpected(output::New(
      output::kInvalidInput,
      std::string(role) + " is quillo's " + std::string(config::ownFileName(kind)) + ": " + path));
}

}  // namespace quillo::cli
