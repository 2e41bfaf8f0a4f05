// The themes the stage case files (tests/cases/stages) name with --theme.
#pragma once

#include <string>

namespace quillo::convert::testing {

// The text of tests/cases/stages/themes/NAME.yaml.
std::string stageTheme(const std::string& name);

}  // namespace quillo::convert::testing
