#include "cli/commands/markdown_source.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "base/file.h"
#include "output/codes.h"

namespace quillo::cli {
namespace {

constexpr mode_t kOutputDirMode = 0755;
constexpr mode_t kOutputFileMode = 0644;

std::expected<std::string, base::Error> readAllFd(int fd) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::errorf("read stdin: %s", base::errnoText(errno).c_str()));
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::expected<MarkdownSource, output::AppError> readMarkdownSource(const Command& cmd,
                                                                   const std::string& inputPath,
                                                                   bool fromStdin) {
  // "-" is the usual spelling of standard input; no file can be meant by it
  // here, since "./-" names such a file.
  if (fromStdin || inputPath == "-") {
    auto data = readAllFd(cmd.inFd());
    if (!data) return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
    return MarkdownSource{std::move(*data), "<stdin>", true};
  }
  if (inputPath.empty()) {
    return std::unexpected(
        output::New(output::kInvalidInput, "either --input or --stdin is required"));
  }
  auto data = base::readFile(inputPath);
  if (!data) {
    if (base::isNotExist(data.error())) {
      return std::unexpected(
          output::New(output::kFileNotFound, "input file not found: " + inputPath));
    }
    return std::unexpected(output::Wrap(data.error(), output::kInvalidInput));
  }
  return MarkdownSource{std::move(*data), inputPath, false};
}

std::expected<void, base::Error> writeOutputFile(const std::string& path,
                                                 std::string_view content) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (!dir.empty() && dir != ".") {
    if (auto made = base::makeDirs(dir, kOutputDirMode); !made) return made;
  }
  return base::writeFileAtomic(path, content, kOutputFileMode);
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
