/*
 * Starts helper programs with posix_spawn, each leading a new process group, with stdin on
 * /dev/null and stdout and stderr sent to files. Each is ended by killing the whole group before
 * the child is reaped. A ChildProcess owns one pid, and a move leaves the source at -1, so only
 * one object kills and reaps a given child. waitForChild polls with growing naps until the child
 * exits, a stop is requested or the deadline passes.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "base/file.h"

extern char** environ;

namespace quillo::base {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Walks PATH one colon-separated entry at a time, and an empty entry means the current directory,
// so "/bin::/usr/bin" also searches "./". An unset PATH finds nothing.
std::string findOnPath(std::initializer_list<std::string_view> names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    for (std::string_view name : names) {
      std::string candidate(dir.empty() ? std::string_view(".") : dir);
      candidate.append("/").append(name);
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::expected<ChildProcess, Error> ChildProcess::start(const ChildOptions& options) {
  // posix_spawn needs mutable char pointers, so the strings are copied, and these copies must
  // outlive the posix_spawn call.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = options.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A group of its own, which the child's helpers join: ending the group
  // ends them all.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group id 0 makes the child's own pid its group id, which poll and stop rely on when they
  // signal -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const std::string& program = options.argv.at(0);
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                       options.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its failure code instead of setting errno, so rc is what gets described.
  if (rc != 0)
    return std::unexpected(errorf("start %s: %s", program.c_str(), errnoText(rc).c_str()));
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::poll() {
  if (pid_ < 0) return std::nullopt;
  // Looked at without reaping: the child's id, which is its group's, must
  // not be reused before the group is ended.
  siginfo_t info{};
  int rc = waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
  if (rc == 0 && info.si_pid != pid_) return std::nullopt;
  if (rc != 0 && errno == EINTR) return std::nullopt;
  // Any outcome other than "still running" or an interruption ends the group and reaps the child,
  // a waitid error included.
  int status = 0;
  kill(-pid_, SIGKILL);
  // Retried after EINTR so that the child is never left unreaped.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

void ChildProcess::stop() {
  if (pid_ < 0) return;
  kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

ChildOutcome waitForChild(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>& stopRequested) {
  // Short naps first: a small picture is drawn in milliseconds, a browser
  // takes seconds.
  auto nap = std::chrono::milliseconds(1);
  while (true) {
    if (auto status = child.poll()) return {ChildEnding::kExited, *status};
    if (stopRequested && stopRequested()) {
      child.stop();
      return {ChildEnding::kStopped};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      child.stop();
      return {ChildEnding::kDeadline};
    }
    std::this_thread::sleep_for(nap);
    // Naps run 1, 2, 4, 8 and 16 ms, then stay at 20 ms.
    nap = std::min(nap * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace quillo::base
