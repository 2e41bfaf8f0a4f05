// Local images of a preview page, embedded as data: URIs so the page shows
// them wherever it is opened and needs no file beside it.
#pragma once

#include <string>
#include <vector>

#include "html/fragment.h"

namespace quillo::convert {

// Replaces the src of every <img> that names a local file (no URL scheme, not
// protocol-relative) with a data: URI of the file's bytes. Relative paths
// start at `baseDir` (empty: the working directory); a path that does not
// exist as written is tried again percent-decoded. Images that cannot be read
// or are not a known picture format keep their src, and each gives one
// warning text in the result.
std::vector<std::string> embedLocalImages(html::FragmentDoc& doc, const std::string& baseDir);

// The MIME type of picture bytes judged by their first bytes (PNG, JPEG, GIF,
// WebP, BMP, ICO) or, for SVG, by markup at the start; empty when unknown.
std::string pictureMimeType(std::string_view bytes);

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);

}  // namespace quillo::convert
