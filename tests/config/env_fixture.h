// A test fixture that gives each test its own home directory and working
// directory and a clean set of the variables configuration loading reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/run_process.h"

namespace quillo::config {

class ConfigEnvTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {
      "HOME",          "WECHAT_APP_ID", "WECHAT_APP_SECRET", "WECHAT_ACCESS_TOKEN",
      "WECHAT_AUTHOR", "WECHAT_THEME"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(name);
    }
    setenv("HOME", home_.path().c_str(), 1);
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    savedCwd_ = buf;
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }

  void TearDown() override {
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  std::string userPath() const { return home_.path() + "/.quillo/config.yaml"; }
  void writeUser(const std::string& text) const { home_.write(".quillo/config.yaml", text); }
  void writeProject(const std::string& text) const { work_.write(".quillo/config.yaml", text); }

  testing::TempDir home_;
  testing::TempDir work_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
  std::string savedCwd_;
};

}  // namespace quillo::config
