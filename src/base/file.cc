#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quillo::base {

std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

namespace {

Error systemError(const char* op, const std::string& path, int err) {
  return makeError<SystemError>(std::string(op) + " " + path + ": " + errnoText(err), err);
}

// Resolves a chain of symbolic links so the link itself survives the rename.
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
    if (n < 0) return current;
    std::string target(buf, n);
    if (!target.empty() && target[0] != '/') {
      size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

std::expected<void, Error> writeInPlace(const std::string& path, const std::string& target,
                                        std::string_view data) {
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  for (size_t off = 0; off < data.size();) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return std::unexpected(systemError("write", path, err));
    }
    off += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return std::unexpected(systemError("write", path, errno));
  return {};
}

}  // namespace

bool isNotExist(const Error& err) {
  const SystemError* sys = err.find<SystemError>();
  return sys != nullptr && sys->code() == ENOENT;
}

std::expected<std::string, Error> readFile(const std::string& path) {
  return readFileLimited(path, SIZE_MAX);
}

std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  std::string data;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return std::unexpected(systemError("read", path, err));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - data.size()) {
      close(fd);
      return std::unexpected(makeError<FileTooLargeError>(path));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

std::expected<void, Error> writeFileAtomic(const std::string& path, std::string_view data,
                                           mode_t newFileMode) {
  std::string target = followLinks(path);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  mode_t mode = newFileMode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(systemError("open", path, EISDIR));
    // A device, pipe or socket cannot be replaced by a file: renaming over
    // it would swap, say, /dev/full for a regular file. Write into it instead.
    if (!S_ISREG(st.st_mode)) return writeInPlace(path, target, data);
    mode = st.st_mode & 07777;
  }

  std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  auto fail = [&](const char* op, int err) -> std::expected<void, Error> {
    close(fd);
    unlink(tmp.c_str());
    return std::unexpected(systemError(op, path, err));
  };
  // mkstemp creates 0600; widen or keep as the target wants, ignoring umask
  // only for files that already had those bits.
  if (fchmod(fd, mode) != 0) return fail("chmod", errno);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    off += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("write", errno);
  if (close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(systemError("write", path, err));
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(systemError("rename", path, err));
  }
  return {};
}

std::expected<void, Error> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      struct stat st;
      if (stat(partial.c_str(), &st) != 0) {
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
          return std::unexpected(systemError("mkdir", partial, errno));
        }
      } else if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(systemError("mkdir", partial, ENOTDIR));
      }
    }
    i = next + 1;
  }
  return {};
}

}  // namespace quillo::base
