// Reading the article a command works on: shared by the commands that take
// --input/--stdin.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"
#include "output/app_error.h"

namespace quillo::cli {

// The largest article read through --input or --stdin: far
// above any real article, yet a bound, so that a device or an endless pipe
// fails clearly instead of exhausting memory.
inline constexpr size_t kMaxArticleBytes = size_t{64} << 20;

struct MarkdownSource {
  std::string markdown;  // exactly as read: no encoding or line-end changes
  std::string name;      // the --input path as passed, or "<stdin>"
  bool fromStdin = false;
};

// --stdin, or --input "-", reads the command's input stream; else --input
// names the file. Failures: INVALID_INPUT "either --input or --stdin is
// required"; INVALID_INPUT "input file is quillo's configuration: <path>"
// (or another of its own files, see refuseOwnFile), before anything is
// read; FILE_NOT_FOUND "input file not found: <path>"; INVALID_INPUT with
// the read error's text, or "read <name>: the article is larger than 64 MiB".
std::expected<MarkdownSource, output::AppError> readMarkdownSource(const Command& cmd,
                                                                   const std::string& inputPath,
                                                                   bool fromStdin);

// The hint given when a command that takes its file through --input is
// handed the file as a positional word.
std::string inputFlagHint(const Command& cmd, std::string_view word);

}  // namespace quillo::cli
