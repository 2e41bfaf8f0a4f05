// Local images of a preview page, embedded as data: URIs so the page shows
// them wherever it is opened and needs no file beside it.
#pragma once

#include <string>
#include <vector>

#include "html/fragment.h"

namespace quillo::preview {

// Replaces the src of every <img> that names a local file (no URL scheme, not
// protocol-relative) with a data: URI of the file's bytes. Relative paths
// start at `baseDir` (empty: the working directory); a path that does not
// exist as written is tried again percent-decoded. Images that cannot be read
// or are not a known picture format keep their src, and each gives one
// warning text in the result.
std::vector<std::string> embedLocalImages(html::FragmentDoc& doc, const std::string& baseDir);

}  // namespace quillo::preview
