// Running a piece of a test as an ordinary user. Tests run as root here,
// and root may create files in any directory, so checks about refused
// directories run in a child process that has become "nobody".
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <expected>
#include <functional>
#include <string>

namespace quillo::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `body` as "nobody" when this process is root, else as it is. Gives
// the error text of `body`, or "" when it succeeded.
template <typename Error>
std::string failureAsOrdinaryUser(const std::function<std::expected<void, Error>()>& body) {
  if (geteuid() != 0) {
    auto done = body();
    return done ? "" : done.error().text();
  }
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    auto done = body();
    if (!done) (void)!write(fds[1], done.error().text().data(), done.error().text().size());
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "could not run as nobody";
  return text;
}

}  // namespace quillo::testing
