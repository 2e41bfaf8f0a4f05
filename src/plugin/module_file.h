// A check of a module file before it is opened: the dynamic loader maps an
// ELF file's segments as its program headers say, and a file cut short (an
// interrupted copy or install) ends the program with SIGBUS at the first
// touch of a missing page, where no error can be reported.
#pragma once

#include <expected>
#include <string>

namespace quillo::plugin {

// Nothing, or why the file at `path` cannot be a whole 64-bit ELF shared
// object: it is not one, or its header or a segment reaches past its end.
std::expected<void, std::string> checkModuleFile(const std::string& path);

}  // namespace quillo::plugin
