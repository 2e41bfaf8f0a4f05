// The smallest byte strings that pass as images of each format, for tests
// that upload, check or route images. Each carries a tag so that tests can
// tell two images apart.
#pragma once

#include <string>

namespace quillo::testing {

// Signature, `tag`, and the IEND chunk that ends every PNG.
inline std::string png(const std::string& tag) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + tag +
         std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
}

// Start marker, `tag`, end marker.
inline std::string jpeg(const std::string& tag) { return "\xFF\xD8\xFF\xE0" + tag + "\xFF\xD9"; }

// Header, `tag`, trailer.
inline std::string gif(const std::string& tag) { return "GIF89a" + tag + ";"; }

}  // namespace quillo::testing
