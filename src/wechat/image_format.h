// Telling an image's format by its bytes, never by its name: WeChat refuses
// an upload whose bytes and file name disagree, and a web server may send
// anything under any name.
#pragma once

#include <string>
#include <string_view>

namespace quillo::wechat {

enum class ImageFormat { kUnknown, kJPEG, kPNG, kGIF, kBMP };

// The format named by the first bytes; kUnknown for anything else (HTML,
// text, WebP, SVG, an empty file).
ImageFormat sniffImageFormat(std::string_view bytes);

// "JPEG", "PNG", "GIF", "BMP" or "unknown".
std::string_view formatName(ImageFormat format);

// The file name extension WeChat expects for the format (".jpg" ...).
std::string_view formatExtension(ImageFormat format);

// Empty when the bytes hold a whole image of `format` as far as its framing
// shows (a PNG ends with its IEND chunk, a JPEG with its end marker, a GIF
// with its trailer); else why not. A cut-off download or file is caught
// here instead of by WeChat's "invalid file" answer.
std::string incompleteImageReason(ImageFormat format, std::string_view bytes);

// `name` with its extension replaced by the one of `format`, so that the
// multipart part's name agrees with its bytes.
std::string uploadFileName(std::string_view name, ImageFormat format);

}  // namespace quillo::wechat
