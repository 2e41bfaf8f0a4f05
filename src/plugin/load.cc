/*
 * Finds a module's exported C function by trying the search directories in order and using the
 * first one that holds a file of that name. The directories come from the executable's path in
 * /proc/self/exe: its own directory, then lib/quillo under that directory's parent. A file that
 * exists is checked by checkModuleFile, opened with dlopen and searched with dlsym. A failure at
 * any of these steps returns an error at once, without trying later directories.
 */
#include "plugin/load.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "plugin/module_file.h"

namespace quillo::plugin {

namespace {

std::string programDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating null, so the text is taken by its returned length; a failure (n
  // of -1) gives ".".
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string parentOf(const std::string& dir) {
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

std::string joinDirs(const std::vector<std::string>& dirs) {
  std::string out;
  for (const std::string& dir : dirs) {
    if (!out.empty()) out += ", ";
    out += dir;
  }
  return out;
}

}  // namespace

std::vector<std::string> searchDirs() {
  std::string dir = programDir();
  std::string parent = parentOf(dir);
  // For a program in /bin the parent is "/", and the second directory becomes "/lib/quillo" rather
  // than "//lib/quillo".
  return {dir, (parent == "/" ? "" : parent) + "/lib/quillo"};
}

std::expected<void*, base::Error> findFunction(const std::string& fileName, const char* symbol,
                                               const std::string& purpose) {
  const std::string prefix = "cannot load the " + purpose + " module ";
  std::vector<std::string> dirs = searchDirs();
  for (const std::string& dir : dirs) {
    std::string path = dir + "/" + fileName;
    if (access(path.c_str(), F_OK) != 0) continue;
    if (auto whole = checkModuleFile(path); !whole) {
      return std::unexpected(base::newError(prefix + path + ": " + whole.error()));
    }
    // Never closed: what it hands out is used until the program ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      return std::unexpected(
          base::newError(prefix + path + ": " + (reason != nullptr ? reason : "unknown reason")));
    }
    void* function = dlsym(handle, symbol);
    if (function == nullptr) {
      return std::unexpected(base::newError(prefix + path + ": it has no function " + symbol));
    }
    return function;
  }
  return std::unexpected(base::newError(prefix + fileName + ": not found in " + joinDirs(dirs)));
}

}  // namespace quillo::plugin
