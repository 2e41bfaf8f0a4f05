#include "diagram/chromium.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

#include "base/file.h"
#include "diagram/interrupt_guard.h"

extern char** environ;

namespace quillo::diagram {
namespace {

// The headless shell first: it starts in a third of the full browser's time
// and draws the same pages.
constexpr const char* kBrowserNames[] = {"chromium-headless-shell", "chromium"};

// Where the browser would write outside its profile (crash reports under
// ~/.config, the dconf cache under ~/.cache, shared memory files in the
// temporary folder that a killed browser leaves behind): each of these
// points into the scratch folder, which goes with everything in it.
struct OwnFolder {
  const char* variable;
  const char* name;
};
constexpr OwnFolder kOwnFolders[] = {
    {"HOME", "home"},           {"TMPDIR", "tmp"},         {"XDG_CONFIG_HOME", "config"},
    {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"},
};

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The first folder on PATH that holds a browser decides, so that one put
// ahead of the system's is used; within it, the headless shell first.
std::string findOnPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    for (const char* name : kBrowserNames) {
      std::string candidate(dir.empty() ? std::string_view(".") : dir);
      candidate.append("/").append(name);
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// With HOME and the XDG folders moved, fontconfig would no longer see the
// fonts the user installed for themselves, and labels would be measured in
// other fonts than they are seen in: a configuration that adds those folders
// to the system's, or empty when the user has none (or chose a file).
std::string userFontsConfig() {
  if (std::getenv("FONTCONFIG_FILE") != nullptr) return {};
  const std::string home = envOr("HOME", "");
  const std::string data = envOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
  std::vector<std::string> dirs;
  for (const std::string& dir : {data.empty() ? data : data + "/fonts",
                                 home.empty() ? home : home + "/.fonts"}) {
    if (!dir.empty() && dir[0] == '/' && isDirectory(dir)) dirs.push_back(dir);
  }
  if (dirs.empty()) return {};
  std::string conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
  for (const std::string& dir : dirs) conf += "  <dir>" + xmlEscape(dir) + "</dir>\n";
  conf += "</fontconfig>\n";
  return conf;
}

// This process's environment with the browser's own folders (and a fonts
// configuration, when one is needed) inside `scratch`, whose folders are
// made here.
std::expected<std::vector<std::string>, base::Error> browserEnvironment(
    const std::string& scratch) {
  std::vector<std::string> env;
  const std::string fonts = userFontsConfig();
  for (const OwnFolder& own : kOwnFolders) {
    const std::string dir = scratch + "/" + own.name;
    if (mkdir(dir.c_str(), 0700) != 0) {
      return std::unexpected(base::systemError("create " + dir, errno));
    }
    env.push_back(std::string(own.variable) + "=" + dir);
  }
  if (!fonts.empty()) {
    const std::string path = scratch + "/fonts.conf";
    if (auto written = base::replaceFile(path, fonts, 0600); !written) {
      return std::unexpected(written.error());
    }
    env.push_back("FONTCONFIG_FILE=" + path);
  }
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = name == "FONTCONFIG_FILE" && !fonts.empty();
    for (const OwnFolder& own : kOwnFolders) replaced = replaced || name == own.variable;
    if (!replaced) env.emplace_back(entry);
  }
  return env;
}

enum class Ending { kExited, kDeadline, kInterrupted };

// Waits for the group leader `pid` until it exits, the deadline passes or
// an interrupt is noted, then ends the whole group: the browser's helpers
// must not outlive it and write into a folder about to be removed. The
// leader is reaped last, so that its id (the group's) cannot be reused while
// the group is being ended. `status` gets the wait status when it exited.
Ending endGroup(pid_t pid, int timeoutSeconds, int& status) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  Ending ending = Ending::kExited;
  while (true) {
    siginfo_t info{};
    int rc = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc != 0 && errno != EINTR) break;
    if (InterruptGuard::interrupted()) {
      ending = Ending::kInterrupted;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ending = Ending::kDeadline;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ending;
}

}  // namespace

std::string findChromium() { return findOnPath(); }

ScratchDir::ScratchDir(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / prefix).string();
  tmpl.append("-XXXXXX");
  if (mkdtemp(tmpl.data()) == nullptr) {
    error_ = base::newError(base::errnoText(errno));
    return;
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::expected<void, base::Error> runChromium(const std::string& chromium,
                                             const std::vector<std::string>& args,
                                             const std::string& stdoutPath, int timeoutSeconds) {
  // Declared before the scratch folder: an interrupt takes effect only once
  // the folder is gone.
  InterruptGuard guard;
  ScratchDir scratch("quillo-chromium");
  if (scratch.path().empty()) {
    return std::unexpected(base::wrap(scratch.error(), "create browser profile"));
  }
  auto env = browserEnvironment(scratch.path());
  if (!env) return std::unexpected(base::wrap(env.error(), "create browser profile"));
  std::vector<std::string> all = {
      chromium,
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + scratch.path() + "/profile",
  };
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : *env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The browser's chatter must not reach our standard streams: the envelope
  // owns standard output and standard error stays empty.
  const std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A group of its own, which the browser's helpers join: ending the group
  // ends them all.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, chromium.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  if (rc != 0) {
    return std::unexpected(
        base::errorf("start %s: %s", chromium.c_str(), base::errnoText(rc).c_str()));
  }
  int status = 0;
  switch (endGroup(pid, timeoutSeconds, status)) {
    case Ending::kDeadline:
      return std::unexpected(base::errorf("chromium did not finish within %d s", timeoutSeconds));
    case Ending::kInterrupted:
      return std::unexpected(base::newError("chromium was stopped by an interrupt"));
    case Ending::kExited:
      break;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(base::errorf("chromium failed with status %d", status));
  }
  return {};
}

}  // namespace quillo::diagram
