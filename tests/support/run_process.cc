/*
 * Runs a program as a child process with all three standard streams on pipes. Its environment is
 * built from the parent's unless cleared, then each override sets or removes one variable. While
 * the child runs, stdin is fed and stdout and stderr are collected; then the child's exit status
 * is read. TempDir gives each test a private folder that is removed on destruction, and readAll
 * returns a file's whole contents.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillo::testing {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps stray pipe ends out of the program; the dup2 copies on descriptors 0 to 2
  // do not carry the flag, so they survive execve.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  std::map<std::string, std::string> env;
  if (!options.clearEnv) {
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      size_t eq = kv.find('=');
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  }
  for (const auto& [k, v] : options.env) {
    // An empty value removes the variable, even one inherited from the parent.
    if (v) env[k] = *v; else env.erase(k);
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // A failed chdir or execve exits with 127, which looks the same as the program itself
    // returning 127.
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Without closing the child's ends here, the reads below would never see end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);

  ProcessResult result;
  size_t written = 0;
  int inFd = inPipe[1];
  // Closing at once gives a child that reads stdin immediately end of file.
  if (options.stdinData.empty()) { close(inFd); inFd = -1; }
  bool outOpen = true, errOpen = true;
  // Polling all pipes together avoids a deadlock in which the parent blocks writing stdin while
  // the child blocks on a full stdout pipe.
  while (outOpen || errOpen || inFd >= 0) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    // A failed poll, for example one interrupted by a signal, is simply retried.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == inFd) {
        ssize_t n = write(inFd, options.stdinData.data() + written,
                          options.stdinData.size() - written);
        if (n > 0) written += n;
        // A write error stops feeding input; whatever was not yet sent is discarded.
        if (n < 0 || written == options.stdinData.size()) { close(inFd); inFd = -1; }
        continue;
      }
      char buf[65536];
      ssize_t n = read(p.fd, buf, sizeof buf);
      // End of file or a read error marks that stream finished.
      if (n <= 0) {
        if (p.fd == outPipe[0]) outOpen = false; else errOpen = false;
        continue;
      }
      (p.fd == outPipe[0] ? result.out : result.err).append(buf, n);
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus its number, for example 137 for signal 9.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult runQuillo(const std::vector<std::string>& args, const ProcessOptions& options) {
#ifdef QUILLO_BINARY
  return runProcess(QUILLO_BINARY, args, options);
#else
  throw std::runtime_error("QUILLO_BINARY not defined");
#endif
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillo-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores owner permissions first so remove_all can enter folders a test made inaccessible;
  // errors are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p.string();
}

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace quillo::testing
