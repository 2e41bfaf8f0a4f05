#include "diagram/chromium.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagram/page.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace quillo::diagram {
namespace {

void writeExecutable(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  chmod(path.c_str(), 0755);
}

// Names present in two PATH folders, and the one found.
TEST(ChromiumTest, TheHeadlessShellIsPreferredWithinAFolder) {
  struct {
    std::vector<std::string> first, second;
    std::string found;
  } cases[] = {
      {{"chromium", "chromium-headless-shell"}, {}, "1/chromium-headless-shell"},
      {{"chromium"}, {}, "1/chromium"},
      {{}, {"chromium-headless-shell", "chromium"}, "2/chromium-headless-shell"},
      // A browser put ahead of the system's on PATH is the one meant.
      {{"chromium"}, {"chromium-headless-shell"}, "1/chromium"},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/1");
    std::filesystem::create_directories(dir.path() + "/2");
    for (const std::string& name : c.first) writeExecutable(dir.path() + "/1/" + name);
    for (const std::string& name : c.second) writeExecutable(dir.path() + "/2/" + name);
    testing::ScopedEnv path("PATH", dir.path() + "/1:" + dir.path() + "/2");
    EXPECT_EQ(findChromium(), c.found.empty() ? "" : dir.path() + "/" + c.found) << c.found;
  }
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    names.push_back(e.path().string());
  }
  return names;
}

// A page that keeps the browser busy until it is stopped.
constexpr const char* kBusyPage =
    "<!DOCTYPE html><script>setInterval(() => { let x = 0; "
    "for (let i = 0; i < 1e6; i++) x += i; }, 1);</script>";
constexpr const char* kQuietPage = "<!DOCTYPE html><p>done</p>";

// The browser writes crash reports and caches into the home folder and
// shared memory files into the temporary folder; a killed browser leaves
// the latter behind. None of it may stay, however the run ends.
TEST(ChromiumTest, ARunLeavesNothingInHomeOrTemporaryFolder) {
  const std::string chromium = findChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium missing";
  enum class Stop { kNone, kDeadline, kInterrupt };
  struct {
    const char* name;
    const char* page;
    Stop stop;
  } cases[] = {
      {"finished", kQuietPage, Stop::kNone},
      {"deadline", kBusyPage, Stop::kDeadline},
      {"interrupted", kBusyPage, Stop::kInterrupt},
  };
  for (const auto& c : cases) {
    testing::TempDir home, tmp, pages;
    const std::string page = pages.write("page.html", c.page);
    testing::ScopedEnv homeEnv("HOME", home.path());
    testing::ScopedEnv tmpEnv("TMPDIR", tmp.path());
    const std::vector<std::string> args = {"--virtual-time-budget=600000", "--dump-dom",
                                           fileUrl(page)};
    // In a child of its own, which the interrupt case stops with SIGTERM.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto ran = runChromium(chromium, args, pages.path() + "/out.html",
                             c.stop == Stop::kDeadline ? 3 : 120);
      _exit(ran ? 0 : 1);
    }
    if (c.stop == Stop::kInterrupt) {
      sleep(3);
      kill(child, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    switch (c.stop) {
      case Stop::kNone:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
        break;
      case Stop::kDeadline:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << " " << status;
        break;
      case Stop::kInterrupt:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.name << " " << status;
        break;
    }
    EXPECT_EQ(entries(home.path()), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace quillo::diagram
