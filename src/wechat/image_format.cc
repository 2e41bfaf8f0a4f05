/*
 * Maps raw bytes to the four formats WeChat accepts, names them, checks that the bytes end the way
 * a whole file would, and builds an upload file name that matches. sniffImageFormat narrows the
 * shared base sniffer's result, and the other functions take the format it returns, so callers
 * sniff first and pass that value on. kUnknown is handled throughout: it is named "unknown", gets
 * an empty extension, and is reported as "not an image".
 */
#include "wechat/image_format.h"

#include "base/image_type.h"

namespace quillo::wechat {

ImageFormat sniffImageFormat(std::string_view bytes) {
  // WeChat takes these four; WebP, icons and SVG are pictures it refuses.
  switch (base::sniffImageType(bytes)) {
    case base::ImageType::kJPEG:
      return ImageFormat::kJPEG;
    case base::ImageType::kPNG:
      return ImageFormat::kPNG;
    case base::ImageType::kGIF:
      return ImageFormat::kGIF;
    case base::ImageType::kBMP:
      return ImageFormat::kBMP;
    default:
      return ImageFormat::kUnknown;
  }
}

std::string_view formatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJPEG:
      return "JPEG";
    case ImageFormat::kPNG:
      return "PNG";
    case ImageFormat::kGIF:
      return "GIF";
    case ImageFormat::kBMP:
      return "BMP";
    case ImageFormat::kUnknown:
      break;
  }
  // Reached for kUnknown and for any value outside the enumerators, so a name is always returned.
  return "unknown";
}

std::string_view formatExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJPEG:
      return ".jpg";
    case ImageFormat::kPNG:
      return ".png";
    case ImageFormat::kGIF:
      return ".gif";
    case ImageFormat::kBMP:
      return ".bmp";
    case ImageFormat::kUnknown:
      break;
  }
  // An unknown format adds no extension, so uploadFileName then returns the bare stem.
  return "";
}

std::string incompleteImageReason(ImageFormat format, std::string_view bytes) {
  switch (format) {
    case ImageFormat::kPNG: {
      // The last chunk: length 0, type IEND, its CRC.
      static constexpr std::string_view kIEND("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
      if (!bytes.ends_with(kIEND)) return "truncated PNG (no IEND chunk at the end)";
      return "";
    }
    case ImageFormat::kJPEG: {
      // Some writers pad after the end marker; look at the last few bytes.
      std::string_view tail = bytes.substr(bytes.size() > 64 ? bytes.size() - 64 : 0);
      if (tail.rfind(std::string_view("\xFF\xD9", 2)) == std::string_view::npos) {
        return "truncated JPEG (no end marker)";
      }
      return "";
    }
    case ImageFormat::kGIF: {
      // The trailer byte ';' may appear anywhere in the final 16 bytes, which allows up to 15
      // bytes of padding after it.
      std::string_view tail = bytes.substr(bytes.size() > 16 ? bytes.size() - 16 : 0);
      if (tail.find(';') == std::string_view::npos) return "truncated GIF (no trailer)";
      return "";
    }
    case ImageFormat::kBMP: {
      uint32_t announced = 0;
      // Builds the little-endian 32-bit file size stored at offsets 2 to 5 by shifting in from the
      // high byte down. Bytes 36 00 00 00 there give 54.
      for (int i = 5; i >= 2; --i) announced = (announced << 8) | static_cast<uint8_t>(bytes[i]);
      // A file longer than its announced size passes; only a shorter one is rejected.
      if (announced > bytes.size()) return "truncated BMP (shorter than its header says)";
      return "";
    }
    case ImageFormat::kUnknown:
      break;
  }
  return "not an image";
}

std::string uploadFileName(std::string_view name, ImageFormat format) {
  size_t slash = name.find_last_of('/');
  // Drops any directory part, then the last extension. A dot at position 0 is kept, so ".png" is
  // not cut to nothing. For example, "a/b/photo.webp" with kPNG gives "photo.png".
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  // An empty stem, as from "dir/", falls back to "image".
  std::string out(name.empty() ? "image" : name);
  out += formatExtension(format);
  return out;
}

}  // namespace quillo::wechat
