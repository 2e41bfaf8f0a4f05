// SVG documents turned into PNG pictures by librsvg's rsvg-convert, run as
// child processes, a few at a time, each within a deadline.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::convert {

// The Debian package that installs rsvg-convert, named in the error when it
// is missing.
inline constexpr std::string_view kRsvgConvertPackage = "librsvg2-bin";

struct RasterOptions {
  std::string program;      // rsvg-convert's path; empty: looked up on PATH
  double zoom = 2;          // output pixels per CSS pixel of the SVG
  std::string background;   // a CSS colour behind the drawing; empty: transparent
  int timeoutSeconds = 30;  // for each picture
  int parallel = 0;         // runs at once; 0: one per processor, at most four
};

// The path of an executable rsvg-convert on PATH, or empty.
std::string findRsvgConvert();

// One picture: the PNG bytes, or the reason it could not be made.
using RasterResult = std::expected<std::string, std::string>;

// Each standalone SVG document of `svgs` (sized in px by its width and
// height attributes) as PNG bytes at the options' zoom, in order. One SVG
// that fails leaves the others alone and is reported in its own result. The
// whole call fails only when rsvg-convert is missing (the error names the
// package to install) or no temporary directory can be made.
std::expected<std::vector<RasterResult>, base::Error> rasterizeSvgs(
    const std::vector<std::string>& svgs, const RasterOptions& options);

}  // namespace quillo::convert
