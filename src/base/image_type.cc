/*
 * Tells an image's type from its leading bytes and maps each type to a MIME type. sniffImageType
 * tries fixed signatures in a set order and only then looks for SVG markup. mimeType turns its
 * result into a media-type string.
 */
#include "base/image_type.h"

#include <cctype>

namespace quillo::base {
namespace {

bool startsWithMarkup(std::string_view bytes, std::string_view tag) {
  // A UTF-8 byte-order mark is skipped first, then any blanks, so "\xEF\xBB\xBF  <svg" still
  // counts as starting with "<svg".
  size_t i = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  return bytes.substr(i).starts_with(tag);
}

}  // namespace

ImageType sniffImageType(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return ImageType::kJPEG;
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return ImageType::kPNG;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return ImageType::kGIF;
  // "BM" alone is too common a start for text; a BMP header is 14 bytes and
  // its information header follows.
  if (b.size() >= 26 && b.starts_with("BM")) return ImageType::kBMP;
  // Bytes 4 to 7 hold a size and are not checked; bytes 8 to 11 must read "WEBP", and the size
  // guard makes those four bytes present.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return ImageType::kWebP;
  // The length is given because the literal holds NUL bytes, and a view built from the bare
  // literal would stop at the first one.
  if (b.starts_with(std::string_view("\0\0\1\0", 4))) return ImageType::kIcon;
  // The markup must open the text and "<svg" must appear somewhere, so an XML document with no svg
  // element stays kUnknown.
  if ((startsWithMarkup(b, "<svg") || startsWithMarkup(b, "<?xml")) &&
      b.find("<svg") != std::string_view::npos) {
    return ImageType::kSVG;
  }
  return ImageType::kUnknown;
}

std::string_view mimeType(ImageType type) {
  switch (type) {
    case ImageType::kJPEG:
      return "image/jpeg";
    case ImageType::kPNG:
      return "image/png";
    case ImageType::kGIF:
      return "image/gif";
    case ImageType::kBMP:
      return "image/bmp";
    case ImageType::kWebP:
      return "image/webp";
    case ImageType::kIcon:
      return "image/x-icon";
    case ImageType::kSVG:
      return "image/svg+xml";
    case ImageType::kUnknown:
      break;
  }
  // Reached for kUnknown and for any value outside the enumerators, giving an empty view.
  return {};
}

}  // namespace quillo::base
