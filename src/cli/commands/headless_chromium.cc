#include "cli/commands/headless_chromium.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "base/file.h"

extern char** environ;

namespace quillo::cli {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Waits for `pid` up to the deadline, then kills it. Returns the wait
// status, or nothing when it had to be killed.
std::optional<int> waitWithDeadline(pid_t pid, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The browser starts helper processes in its own process group.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

std::string findChromium() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/chromium";
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::expected<void, base::Error> screenshotPage(const std::string& chromium,
                                                const std::string& pagePath,
                                                const std::string& fragment,
                                                const std::string& pngPath, int width, int height,
                                                int timeoutSeconds) {
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "quillo-chromium-XXXXXX").string();
  if (ec) tmpl = "/tmp/quillo-chromium-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    return std::unexpected(
        base::errorf("create browser profile: %s", base::errnoText(errno).c_str()));
  }
  const std::string profile = tmpl;
  std::string url = "file://" + std::filesystem::absolute(pagePath).string();
  if (!fragment.empty()) url += "#" + fragment;

  std::vector<std::string> args = {
      chromium,
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile,
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--screenshot=" + std::filesystem::absolute(pngPath).string(),
      url,
  };
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The browser's chatter must not reach our standard streams: the envelope
  // owns standard output and standard error stays empty.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, chromium.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  std::expected<void, base::Error> result;
  if (rc != 0) {
    result = std::unexpected(
        base::errorf("start %s: %s", chromium.c_str(), base::errnoText(rc).c_str()));
  } else if (auto status = waitWithDeadline(pid, timeoutSeconds); !status) {
    result = std::unexpected(base::errorf("chromium did not finish within %d s", timeoutSeconds));
  } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    result = std::unexpected(base::errorf("chromium failed with status %d", *status));
  } else if (!std::filesystem::is_regular_file(pngPath, ec) ||
             std::filesystem::file_size(pngPath, ec) == 0) {
    result = std::unexpected(base::newError("chromium wrote no screenshot"));
  }
  std::filesystem::remove_all(profile, ec);
  return result;
}

}  // namespace quillo::cli
