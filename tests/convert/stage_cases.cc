/*
 * Reads the theme a stage case file names, as text, from the tests/cases/stages/themes directory
 * of the source tree.
 */
#include "stage_cases.h"

#include "support/run_process.h"

namespace quillo::convert::testing {

std::string stageTheme(const std::string& name) {
  return quillo::testing::readAll(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/stages/themes/" +
                                  name + ".yaml");
}

}  // namespace quillo::convert::testing
