// Reads the literate case files of the HTML stages (tests/cases/stages).
#pragma once

#include <string>
#include <vector>

namespace quillo::convert::testing {

struct StageCase {
  std::string name;
  std::string theme;  // from an "@theme NAME" line after the name; "" when none
  std::string in;
  std::string out;
};

// A case is a "=== name" line, an optional "@theme NAME" line, the input
// lines, a "---" line and the output lines. The line feed just before "---",
// "===" or the end of the file belongs to the layout. Lines before the first
// case are the file's description.
std::vector<StageCase> readStageCases(const std::string& file);

// The text of tests/cases/stages/themes/NAME.yaml.
std::string stageTheme(const std::string& name);

}  // namespace quillo::convert::testing
