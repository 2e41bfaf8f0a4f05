#include "stage_cases.h"

#include "support/run_process.h"

namespace quillo::convert::testing {

namespace {
std::string casesDir() { return std::string(QUILLO_SOURCE_DIR) + "/tests/cases/stages/"; }
}  // namespace

std::vector<StageCase> readStageCases(const std::string& file) {
  std::string text = quillo::testing::readAll(casesDir() + file);
  std::vector<StageCase> cases;
  std::string* target = nullptr;
  bool firstLine = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("=== ")) {
      cases.push_back(StageCase{line.substr(4), "", "", ""});
      target = &cases.back().in;
      firstLine = true;
    } else if (target == nullptr) {
      // Lines before the first case (the file's own comments) belong to none;
      // cases.back() may only be asked for once a case exists.
      continue;
    } else if (target == &cases.back().in && firstLine && line.starts_with("@theme ")) {
      cases.back().theme = line.substr(7);
    } else if (line == "---" && target == &cases.back().in) {
      target = &cases.back().out;
      firstLine = true;
    } else {
      if (!firstLine) *target += '\n';
      *target += line;
      firstLine = false;
    }
  }
  return cases;
}

std::string stageTheme(const std::string& name) {
  return quillo::testing::readAll(casesDir() + "themes/" + name + ".yaml");
}

}  // namespace quillo::convert::testing
