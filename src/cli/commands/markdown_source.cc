#include "cli/commands/markdown_source.h"

#include <cctype>

#include "base/descriptor.h"
#include "base/file.h"
#include "cli/commands/own_file_check.h"
#include "output/codes.h"

namespace quillo::cli {
namespace {

// The too-large error of a read worded for articles; other errors as they are.
std::expected<std::string, base::Error> worded(std::expected<std::string, base::Error> data,
                                               const std::string& name) {
  if (!data && data.error().find<base::FileTooLargeError>() != nullptr) {
    return std::unexpected(base::errorf("read %s: the article is larger than %zu MiB", name.c_str(),
                                        kMaxArticleBytes >> 20));
  }
  return data;
}

}  // namespace

std::expected<MarkdownSource, output::AppError> readMarkdownSource(const Command& cmd,
                                                                   const std::string& inputPath,
                                                                   bool fromStdin) {
  // "-" is the usual spelling of standard input; no file can be meant by it
  // here, since "./-" names such a file.
  if (fromStdin || inputPath == "-") {
    auto data = worded(base::readAll(cmd.inFd(), "stdin", kMaxArticleBytes), "stdin");
    if (!data) return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
    return MarkdownSource{std::move(*data), "<stdin>", true};
  }
  if (inputPath.empty()) {
    return std::unexpected(
        output::New(output::kInvalidInput, "either --input or --stdin is required"));
  }
  if (auto own = refuseOwnFile(inputPath, "input file"); !own) return std::unexpected(own.error());
  auto data = worded(base::readFileLimited(inputPath, kMaxArticleBytes), inputPath);
  if (!data) {
    if (base::isNotExist(data.error())) {
      return std::unexpected(
          output::New(output::kFileNotFound, "input file not found: " + inputPath));
    }
    return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
  }
  return MarkdownSource{std::move(*data), inputPath, false};
}

namespace {

// The word as a shell would need it typed: plain when it holds only
// characters no shell treats specially, else in single quotes.
std::string shellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) {
    bool safe = std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) != 0 ||
                std::string_view("-_./+,:@%=").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string inputFlagHint(const Command& cmd, std::string_view word) {
  return "pass the Markdown file with --input (-i): " + cmd.commandPath() + " --input " +
         shellWord(word);
}

}  // namespace quillo::cli
