// Reading the article a command works on, and writing the file it produces:
// shared by the commands that take --input/--stdin and write --output.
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
// required"; FILE_NOT_FOUND "input file not found: <path>"; INVALID_INPUT
// with the read error's text, or "read <name>: the article is larger than
// 64 MiB".
std::expected<MarkdownSource, output::AppError> readMarkdownSource(const Command& cmd,
                                                                   const std::string& inputPath,
                                                                   bool fromStdin);

// INVALID_INPUT "output file is the input file: <path>" when writing `path`
// would replace the article read from `source`: the same name, another name
// for it, or a link to it. Checked before any work, so the Markdown is never
// lost to its own HTML.
std::expected<void, output::AppError> checkOutputIsNotInput(const std::string& path,
                                                            const MarkdownSource& source);

// Writes `content` to `path` through a temporary file renamed over it (new
// files 0644), creating missing parent directories (0755) first.
std::expected<void, base::Error> writeOutputFile(const std::string& path, std::string_view content);

// The hint given when a command that takes its file through --input is
// handed the file as a positional word.
std::string inputFlagHint(const Command& cmd, std::string_view word);

}  // namespace quillo::cli
