/*
 * Looks in each module directory in turn for a non-empty regular file named kMermaidScriptName.
 */
#include "diagram/mermaid_script.h"

#include <sys/stat.h>

#include <filesystem>

#include "plugin/load.h"

namespace quillo::diagram {

std::string findMermaidScript() {
  for (const std::string& dir : plugin::searchDirs()) {
    std::string path = dir + "/" + kMermaidScriptName;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      std::error_code ec;
      std::string absolute = std::filesystem::absolute(path, ec).string();
      // If the path cannot be made absolute, it is returned as found.
      return ec ? path : absolute;
    }
  }
  return {};
}

}  // namespace quillo::diagram
