// A home and a working folder of the test's own, with the WeChat variables
// cleared, so that no configuration of the machine takes part.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "support/run_process.h"
#include "support/scoped_env.h"

namespace quillo::testing {

class FreshHome : public ::testing::Test {
 protected:
  // The variables the configuration reads from the environment.
  static constexpr const char* kWeChatVariables[] = {
      "WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN", "WECHAT_AUTHOR", "WECHAT_THEME"};

  // Where every run of a program starts: in work_, HOME at home_, no
  // WeChat variable set.
  ProcessOptions runOptions() const {
    ProcessOptions options;
    options.workDir = work_.path();
    options.env["HOME"] = home_.path();
    for (const char* name : kWeChatVariables) options.env[name] = std::nullopt;
    return options;
  }

  TempDir home_;
  TempDir work_;
};

// FreshHome entered by the test's own process, for code that reads HOME, the
// variables and the working folder in process; all put back afterwards.
class InFreshHome : public FreshHome {
 protected:
  void SetUp() override {
    for (const auto& [name, value] : runOptions().env) env_.emplace_back(name, value);
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    savedCwd_ = buf;
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }

  void TearDown() override { EXPECT_EQ(chdir(savedCwd_.c_str()), 0); }

 private:
  std::deque<ScopedEnv> env_;  // a deque, as a ScopedEnv cannot move
  std::string savedCwd_;
};

}  // namespace quillo::testing
