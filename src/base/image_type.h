// An image's type told by its bytes, never by its name: a file may be named
// anything, and a web server may send anything under any name.
#pragma once

#include <string_view>

namespace quillo::base {

enum class ImageType { kUnknown, kJPEG, kPNG, kGIF, kBMP, kWebP, kIcon, kSVG };

// The type named by the first bytes; SVG by its markup at the start (after a
// byte-order mark and blanks). kUnknown for anything else.
ImageType sniffImageType(std::string_view bytes);

// "image/png" and the like; empty for kUnknown.
std::string_view mimeType(ImageType type);

}  // namespace quillo::base
