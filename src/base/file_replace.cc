// writeFileAtomic: replacing a file by rename where that keeps what the file
// is, and writing into it where a rename would not.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/descriptor.h"
#include "base/file.h"

namespace quillo::base {

const Error ErrNotRegularFile = newError("not a regular file");

namespace {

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

// What becomes of the permissions of a file that is replaced.
enum class Privacy {
  kKeepMode,   // an existing file keeps its mode
  kOwnerOnly,  // the result is 0600, whatever it was
};

// What may stand at the target.
enum class Targets {
  kAny,          // a device or a pipe is written into
  kRegularOnly,  // anything but a regular file is refused
};

Error notRegular(const std::string& path) {
  return withCause("open " + path + ": not a regular file", ErrNotRegularFile);
}

constexpr mode_t kOwnerOnly = 0600;

// Overwrites the existing `target` where it stands, so its inode, links,
// owner and mode stay. A regular file is cut to the new length only after
// the new bytes are in, so it is never seen empty. An owner-only write
// first takes the file's permissions away from everyone else, so a secret
// never lands in a file others may read.
//
// Opened without blocking, so that a pipe put there since it was examined
// fails at once (no reader) instead of waiting for one; the type is
// checked again on what was opened.
std::expected<void, Error> writeInto(const std::string& path, const std::string& target,
                                     std::string_view data, Privacy privacy, Targets targets) {
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(systemError("open " + path, errno));
  auto fail = [&](int err) -> std::expected<void, Error> {
    close(fd);
    return std::unexpected(systemError("write " + path, err));
  };
  struct stat opened;
  if (fstat(fd, &opened) != 0) return fail(errno);
  if (targets == Targets::kRegularOnly && !S_ISREG(opened.st_mode)) {
    close(fd);
    return std::unexpected(notRegular(path));
  }
  if (privacy == Privacy::kOwnerOnly && fchmod(fd, kOwnerOnly) != 0) {
    int err = errno;
    close(fd);
    return std::unexpected(systemError("chmod " + path, err));
  }
  if (auto written = writeAll(fd, data); !written) return fail(written.error());
  if (S_ISREG(opened.st_mode)) {
    if (ftruncate(fd, static_cast<off_t>(data.size())) != 0) return fail(errno);
    if (fsync(fd) != 0) return fail(errno);
  }
  if (close(fd) != 0) return std::unexpected(systemError("write " + path, errno));
  return {};
}

// Gives the temporary file the owner and group of the file it replaces.
// Only a privileged process may give a file away; others may still set a
// group they belong to. What is not permitted is left as it is.
void keepOwner(int fd, const struct stat& old) {
  if (old.st_uid == geteuid() && old.st_gid == getegid()) return;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  // EINVAL: an owner unknown in this user namespace.
  if (errno == EPERM || errno == EINVAL) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Creating or renaming in the directory is refused, but the file itself may
// still be writable.
bool directoryRefused(int err) { return err == EACCES || err == EPERM; }

// The parent directory and the last element of `path`.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Writes `data` into a new temporary file beside `target` and renames it
// over `target`. `old` is the file replaced, when there is one. Errors
// name `path`; when the directory refused the new file or the rename of an
// existing one, `*refusedErr` gets the errno too, so that the caller may
// write into the file instead.
std::expected<void, Error> renameInto(const std::string& path, const std::string& target,
                                      std::string_view data, mode_t mode, const struct stat* old,
                                      int* refusedErr) {
  auto [dir, base] = splitPath(target);
  std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    int err = errno;
    if (old != nullptr && directoryRefused(err)) *refusedErr = err;
    return std::unexpected(systemError("open " + path, err));
  }
  auto fail = [&](const char* op, int err) -> std::expected<void, Error> {
    close(fd);
    unlink(tmp.c_str());
    return std::unexpected(systemError(op + (" " + path), err));
  };
  if (old != nullptr) keepOwner(fd, *old);
  // mkstemp creates 0600; widen or keep as the target wants, ignoring umask
  // only for files that already had those bits. After fchown, which may
  // clear the set-user-ID bit.
  if (fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (auto written = writeAll(fd, data); !written) return fail("write", written.error());
  if (fsync(fd) != 0) return fail("write", errno);
  if (close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(systemError("write " + path, err));
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    // A sticky directory lets only a file's owner replace it.
    if (old != nullptr && directoryRefused(err)) *refusedErr = err;
    return std::unexpected(systemError("rename " + path, err));
  }
  return {};
}

std::expected<void, Error> replaceFollowingLinks(const std::string& path, std::string_view data,
                                                 mode_t newFileMode, Privacy privacy,
                                                 Targets targets) {
  std::string target = followLinks(path);
  mode_t mode = newFileMode;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return std::unexpected(systemError("open " + path, EISDIR));
    if (targets == Targets::kRegularOnly && !S_ISREG(old.st_mode)) {
      return std::unexpected(notRegular(path));
    }
    // A device, pipe or socket cannot be replaced by a file: renaming over
    // it would swap, say, /dev/full for a regular file. A second hard link
    // would keep the old content under its other name.
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1)
      return writeInto(path, target, data, privacy, targets);
    if (privacy == Privacy::kKeepMode) mode = old.st_mode & 07777;
  }
  int refused = 0;
  auto renamed = renameInto(path, target, data, mode, exists ? &old : nullptr, &refused);
  if (!renamed && refused != 0) return writeInto(path, target, data, privacy, targets);
  return renamed;
}

}  // namespace

std::expected<void, Error> writeFileAtomic(const std::string& path, std::string_view data,
                                           mode_t newFileMode) {
  return replaceFollowingLinks(path, data, newFileMode, Privacy::kKeepMode, Targets::kAny);
}

std::expected<void, Error> writeRegularFile(const std::string& path, std::string_view data,
                                            mode_t newFileMode) {
  return replaceFollowingLinks(path, data, newFileMode, Privacy::kKeepMode, Targets::kRegularOnly);
}

std::expected<void, Error> writePrivateFile(const std::string& path, std::string_view data) {
  return replaceFollowingLinks(path, data, kOwnerOnly, Privacy::kOwnerOnly, Targets::kRegularOnly);
}

std::expected<void, Error> replaceFile(const std::string& path, std::string_view data,
                                       mode_t mode) {
  struct stat old;
  if (lstat(path.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
    return std::unexpected(systemError("open " + path, EISDIR));
  }
  // The old entry's owner is not kept: what stood there is not ours to keep.
  int refused = 0;
  return renameInto(path, path, data, mode, nullptr, &refused);
}

}  // namespace quillo::base
