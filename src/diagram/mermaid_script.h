// Where the drawing library (Mermaid's mermaid.min.js) is at run time.
#pragma once

#include <string>

namespace quillo::diagram {

// The file name the build copies beside the program's modules.
inline constexpr const char* kMermaidScriptName = "mermaid.min.js";

// The absolute path of mermaid.min.js in the first module directory
// (plugin::searchDirs) that holds it, or empty when none does.
std::string findMermaidScript();

}  // namespace quillo::diagram
