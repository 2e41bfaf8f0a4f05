// The configuration tests run in a fresh home and working folder of their
// own, with the configuration files named as the loader finds them.
#pragma once

#include <string>

#include "support/fresh_home.h"

namespace quillo::config {

class ConfigEnvTest : public testing::InFreshHome {
 protected:
  std::string userPath() const { return home_.path() + "/.quillo/config.yaml"; }
  void writeUser(const std::string& text) const { home_.write(".quillo/config.yaml", text); }
  void writeProject(const std::string& text) const { work_.write(".quillo/config.yaml", text); }
};

}  // namespace quillo::config
