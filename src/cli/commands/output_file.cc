/*
 * Checks and writes the file a command outputs to. checkOutputFile refuses quillo's own files,
 * existing paths that are not regular files and the input article itself. writeOutputFile runs
 * that check and creates missing parent directories. It then either creates the file exclusively
 * or replaces it through base::writeRegularFile, depending on Existing. Failures come back as
 * output::AppError: INVALID_INPUT for what the caller can change, INTERNAL_ERROR or FILE_NOT_FOUND
 * otherwise.
 */
#include "cli/commands/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/descriptor.h"
#include "base/file.h"
#include "cli/commands/own_file_check.h"
#include "output/codes.h"

namespace quillo::cli {
namespace {

constexpr mode_t kOutputDirMode = 0755;
constexpr mode_t kOutputFileMode = 0644;

output::AppError notRegular(const std::string& path, bool directory) {
  return output::New(output::kInvalidInput, std::string("output file is ") +
                                                (directory ? "a directory" : "not a regular file") +
                                                ": " + path);
}

std::expected<void, output::AppError> makeParentDirs(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name, or one in the current directory, needs no directory made.
  if (dir.empty() || dir == ".") return {};
  if (auto made = base::makeDirs(dir, kOutputDirMode); !made) {
    return std::unexpected(output::Wrap(made.error(), output::kInternalError));
  }
  return {};
}

// Creates `path` exclusively. Non-blocking like every output, though
// O_EXCL already never opens what exists.
std::expected<void, output::AppError> writeNewFile(const std::string& path,
                                                   std::string_view content,
                                                   std::string_view flag) {
  // O_EXCL makes creation fail with EEXIST when the path exists, so under kKeep an existing file
  // is never truncated.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, kOutputFileMode);
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) {
      output::Map details{
          {"path", path},
          {"hint", "加 --force 覆盖已有文件，或换一个 " + std::string(flag) + " 路径。"}};
      return std::unexpected(output::Newf(output::kInvalidInput,
                                          "%s already exists; give --force to replace it",
                                          path.c_str())
                                 .WithDetails(std::move(details)));
    }
    // ENOENT means a directory on the path is missing, so it is reported as not found.
    return std::unexpected(
        output::Wrap(base::systemError("create " + path, err),
                     err == ENOENT ? output::kFileNotFound : output::kInternalError));
  }
  auto written = base::writeAll(fd, content);
  int closed = ::close(fd);
  if (!written || closed != 0) {
    // When writing succeeded, the close failed and errno holds its cause; otherwise writeAll's
    // error value is used.
    int err = written ? errno : written.error();
    ::unlink(path.c_str());
    return std::unexpected(
        output::Wrap(base::systemError("write " + path, err), output::kInternalError));
  }
  return {};
}

}  // namespace

std::expected<void, output::AppError> checkOutputFile(const std::string& path,
                                                      const MarkdownSource* source) {
  // An empty path means there is no output file to check.
  if (path.empty()) return {};
  if (auto own = refuseOwnFile(path, "output file"); !own) return own;
  struct stat out;
  // stat follows links and never opens: a pipe is examined without waiting.
  if (::stat(path.c_str(), &out) != 0) return {};
  if (!S_ISREG(out.st_mode)) return std::unexpected(notRegular(path, S_ISDIR(out.st_mode)));
  // Standard input, or no source at all, leaves nothing to compare with.
  if (source == nullptr || source->fromStdin) return {};
  struct stat in;
  // A link to the article, or another hard link of it, is the article too.
  if (::stat(source->name.c_str(), &in) != 0) return {};
  // Matching device and inode mean the same file, however the two paths are spelled.
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return {};
  return std::unexpected(
      output::New(output::kInvalidInput, "output file is the input file: " + path));
}

std::expected<void, output::AppError> writeOutputFile(const std::string& path,
                                                      std::string_view content, Existing existing,
                                                      std::string_view flag) {
  // No source is passed here, so only the own-file and regular-file checks apply; a caller that
  // needs the input comparison calls checkOutputFile with its source.
  if (auto checked = checkOutputFile(path); !checked) return checked;
  if (auto made = makeParentDirs(path); !made) return made;
  if (existing == Existing::kKeep) return writeNewFile(path, content, flag);
  auto written = base::writeRegularFile(path, content, kOutputFileMode);
  if (written) return {};
  // A path found not to be a regular file at write time gets the same message that checkOutputFile
  // gives.
  if (written.error().is(base::ErrNotRegularFile)) {
    return std::unexpected(notRegular(path, false));
  }
  return std::unexpected(output::Wrap(written.error(), output::kInternalError));
}

}  // namespace quillo::cli
