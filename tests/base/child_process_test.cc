// Helper programs: found on PATH in order, their output captured, and ended
// as a whole group at the deadline, so that nothing they started lives on.
#include "base/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/run_process.h"
#include "support/scoped_env.h"

namespace quillo::base {
namespace {

using quillo::testing::readAll;
using quillo::testing::TempDir;

// Writes `body` after a shell line into `dir` and makes it executable with mode 0755, returning
// the full path for argv or for PATH lookups.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// Folder order on PATH outranks name order. With {"tool-b", "tool-a"}, the first folder holds an
// executable tool-a and only a non-executable tool-b, so tool-a from the first folder wins over
// tool-b from the second.
TEST(ChildProcessTest, FindsTheFirstFolderOnPathThenTheFirstName) {
  TempDir first, second;
  script(second, "tool-b", "");
  std::string inFirst = script(first, "tool-a", "");
  script(second, "tool-a", "");
  // Not executable: never chosen.
  first.write("tool-b", "#!/bin/sh\n");
  testing::ScopedEnv path("PATH", first.path() + ":" + second.path());
  EXPECT_EQ(findOnPath({"tool-b", "tool-a"}), inFirst);
  // Asked for tool-b alone, the non-executable copy in the first folder is skipped and the second
  // folder's copy is returned.
  EXPECT_EQ(findOnPath({"tool-b"}), second.path() + "/tool-b");
  // No match yields an empty string rather than an error.
  EXPECT_EQ(findOnPath({"missing"}), "");
}

TEST(ChildProcessTest, CapturesOutputAndExitStatus) {
  TempDir dir;
  ChildOptions options;
  // The script echoes its first argument and an environment value to stdout, writes to stderr and
  // exits 3, so each channel and the status can be checked apart.
  options.argv = {script(dir, "say", "echo \"$1 $GREETING\"; echo oops >&2; exit 3\n"), "hello"};
  // The child sees GREETING through options.env, as the expected "hello world" shows.
  options.env = std::vector<std::string>{"GREETING=world"};
  options.stdoutPath = dir.path() + "/out";
  options.stderrPath = dir.path() + "/err";
  auto child = ChildProcess::start(options);
  ASSERT_TRUE(child) << child.error().text();
  auto outcome = waitForChild(*child, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  EXPECT_EQ(outcome.ending, ChildEnding::kExited);
  // outcome.status is a raw wait status, so the exit code is read through the wait macros.
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 3);
  EXPECT_EQ(readAll(dir.path() + "/out"), "hello world\n");
  EXPECT_EQ(readAll(dir.path() + "/err"), "oops\n");
}

TEST(ChildProcessTest, DeadlineEndsTheWholeGroup) {
  TempDir dir;
  // The child starts a helper of its own and waits; the helper writes its
  // process id so that the test can see whether it outlived the deadline.
  ChildOptions options;
  // `$!` is the pid of the backgrounded sleep; it goes into the file named by the script's first
  // argument, and `wait` keeps the script alive on the helper.
  options.argv = {script(dir, "slow", "sleep 60 &\necho $! > \"$1\"\nwait\n"),
                  dir.path() + "/helper.pid"};
  auto child = ChildProcess::start(options);
  ASSERT_TRUE(child) << child.error().text();
  // Polls up to 500 × 10 ms, about 5 s, until the pid file has content, so the deadline below
  // falls after the helper exists.
  for (int i = 0; i < 500 && readAll(dir.path() + "/helper.pid").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A 100 ms deadline against a 60 s sleep forces the kDeadline ending.
  auto outcome =
      waitForChild(*child, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  EXPECT_EQ(outcome.ending, ChildEnding::kDeadline);
  pid_t helper = std::atoi(readAll(dir.path() + "/helper.pid").c_str());
  ASSERT_GT(helper, 0);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // Signal 0 only probes; ESRCH means no such process. The same 5 s poll allows for the ending
    // to reach the helper.
    gone = kill(helper, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the helper outlived its group";
}

TEST(ChildProcessTest, StopRequestEndsTheChild) {
  TempDir dir;
  ChildOptions options;
  options.argv = {script(dir, "wait", "sleep 60\n")};
  auto child = ChildProcess::start(options);
  ASSERT_TRUE(child);
  // The stop predicate returns true from its first call, so the child ends as stopped long before
  // the 60 s deadline.
  auto outcome = waitForChild(*child, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                              [] { return true; });
  EXPECT_EQ(outcome.ending, ChildEnding::kStopped);
}

TEST(ChildProcessTest, MissingProgramIsAnError) {
  ChildOptions options;
  options.argv = {"/nonexistent/program"};
  auto child = ChildProcess::start(options);
  ASSERT_FALSE(child);
  // A missing program fails in start itself, with the path and the errno text in the message.
  EXPECT_EQ(child.error().text(), "start /nonexistent/program: no such file or directory");
}

}  // namespace
}  // namespace quillo::base
