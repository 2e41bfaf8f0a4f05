// Modules: parts of the program kept in shared libraries of their own
// (syntax highlighting, HTTP), so that a run loads their large dependencies
// (Qt, curl and its TLS stack) only when it needs them. A module sits beside
// the program (a build tree) or in ../lib/quillo relative to it (an installed
// program) and offers one C function that hands out its interface.
#pragma once

#include <expected>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"

namespace quillo::plugin {

// The directories searched for modules, in order: the program's own
// directory, then ../lib/quillo beside it.
std::vector<std::string> searchDirs();

// The address of the C function `symbol` in the module file `fileName`
// (such as "quillo-http.so"), which serves `purpose` (words for the error
// text, such as "HTTP"). The module stays loaded for the rest of the run.
// The error names the module and what is missing: the file, a library it
// needs, or the function.
std::expected<void*, base::Error> findFunction(const std::string& fileName, const char* symbol,
                                               const std::string& purpose);

// Thrown where a module is needed and the caller has no error channel; the
// program turns it into an INTERNAL_ERROR envelope carrying what().
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillo::plugin
