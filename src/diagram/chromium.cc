#include "diagram/chromium.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/child_process.h"
#include "base/file.h"
#include "base/scratch_dir.h"
#include "diagram/interrupt_guard.h"

extern char** environ;

namespace quillo::diagram {
namespace {

// Where the browser would write outside its profile (crash reports under
// ~/.config, the dconf cache under ~/.cache, shared memory files in the
// temporary folder that a killed browser leaves behind): each of these
// points into the scratch folder, which goes with everything in it.
struct OwnFolder {
  const char* variable;
  const char* name;
};
constexpr OwnFolder kOwnFolders[] = {
    {"HOME", "home"},
    {"TMPDIR", "tmp"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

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
  for (const std::string& dir :
       {data.empty() ? data : data + "/fonts", home.empty() ? home : home + "/.fonts"}) {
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

}  // namespace

// The headless shell first: it starts in a third of the full browser's time
// and draws the same pages.
std::string findChromium() { return base::findOnPath({"chromium-headless-shell", "chromium"}); }

std::expected<void, base::Error> runChromium(const std::string& chromium,
                                             const std::vector<std::string>& args,
                                             const std::string& stdoutPath, int timeoutSeconds) {
  // Declared before the scratch folder: an interrupt takes effect only once
  // the folder is gone.
  InterruptGuard guard;
  base::ScratchDir scratch("quillo-chromium");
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
  // The browser's chatter must not reach our standard streams: the envelope
  // owns standard output and standard error stays empty.
  base::ChildOptions options;
  options.argv = std::move(all);
  options.env = std::move(*env);
  if (!stdoutPath.empty()) options.stdoutPath = stdoutPath;
  auto child = base::ChildProcess::start(options);
  if (!child) return std::unexpected(child.error());
  auto outcome = base::waitForChild(
      *child, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds),
      [] { return InterruptGuard::interrupted(); });
  switch (outcome.ending) {
    case base::ChildEnding::kDeadline:
      return std::unexpected(base::errorf("chromium did not finish within %d s", timeoutSeconds));
    case base::ChildEnding::kStopped:
      return std::unexpected(base::newError("chromium was stopped by an interrupt"));
    case base::ChildEnding::kExited:
      break;
  }
  const int status = outcome.status;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(base::errorf("chromium failed with status %d", status));
  }
  return {};
}

}  // namespace quillo::diagram
