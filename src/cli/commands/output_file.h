// Where a command's output goes: the checks made before any work, and the
// write itself. Every command that writes a file the user names (convert,
// preview, themes) writes through here, so an output never lands on the
// article, on quillo's own files, or in a pipe or device that would block
// the command.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cli/commands/markdown_source.h"
#include "output/app_error.h"

namespace quillo::cli {

// What becomes of a file already at the output path.
enum class Existing {
  kReplace,  // replaced atomically
  kKeep,     // left untouched, and the write refused
};

// Checks `path` before any work, so that a refused output costs nothing and
// writes nothing. INVALID_INPUT when it is one of quillo's own files
// ("output file is quillo's configuration: <path>", see refuseOwnFile);
// when a directory or anything else but a regular file stands there, links
// followed ("output file is a directory: <path>", "output file is not a
// regular file: <path>"); and, given the article's `source`, when it is the
// article itself by any name ("output file is the input file: <path>"). An
// empty path passes.
std::expected<void, output::AppError> checkOutputFile(const std::string& path,
                                                      const MarkdownSource* source = nullptr);

// Writes `content` to `path` (new files 0644), creating missing parent
// directories (0755) first. The checks of checkOutputFile are made again,
// since the path may have changed while the command worked; the file is
// opened without blocking and only a regular file is written. With
// Existing::kKeep an existing file, or a link where the file would go, is
// never touched: INVALID_INPUT "<path> already exists; give --force to
// replace it", with details `path` and a `hint` naming `flag`; the file is
// created exclusively, so two runs cannot both write it, and a failed
// write removes it again. Other failures are INTERNAL_ERROR (FILE_NOT_FOUND
// for a new file whose folder is missing).
std::expected<void, output::AppError> writeOutputFile(const std::string& path,
                                                      std::string_view content,
                                                      Existing existing = Existing::kReplace,
                                                      std::string_view flag = "--output");

}  // namespace quillo::cli
