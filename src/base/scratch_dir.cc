/*
 * Creates a uniquely named directory with mkdtemp under the temporary folder and removes its whole
 * tree in the destructor. A failed creation leaves path_ empty and keeps the reason in error_.
 */
#include "base/scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "base/file.h"

namespace quillo::base {

ScratchDir::ScratchDir(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // Falls back to /tmp when the system cannot name a temporary directory.
  if (ec) folder = "/tmp";
  std::string tmpl = (folder / prefix).string();
  tmpl.append("-XXXXXX");
  // mkdtemp overwrites the trailing XXXXXX in place, so on success tmpl holds the created
  // directory's name.
  if (mkdtemp(tmpl.data()) == nullptr) {
    error_ = newError(errnoText(errno));
    return;
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload is used so a failed removal throws nothing from the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quillo::base
