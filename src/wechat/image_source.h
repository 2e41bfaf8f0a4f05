// Where the bytes of an article image come from: a local file, a data: URI
// or a remote address (remote_image.h). Each source is read at most up to
// WeChat's largest image size, and only regular files are read, so that a
// device or a pipe named as an image fails clearly instead of exhausting
// memory or waiting forever.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/percent.h"

namespace quillo::wechat {

enum class ImageSourceKind { kLocal, kData, kRemote, kWeChatHosted };

// How a source is to be read: an http(s) URL on WeChat's own image host
// stays as it is, another http(s) URL is downloaded, a data: URI decoded,
// anything else is a local path. Schemes are matched without regard to case.
ImageSourceKind classifyImageSource(std::string_view source);

// `text` with each %XX escape replaced by its byte; malformed escapes stay.
using base::percentDecode;

// The whole regular file at `path` when it holds at most `maxBytes`. A
// directory, device, pipe or socket is refused without being read ("not a
// regular file"), so is a larger file ("<n> bytes, more than <max>").
std::expected<std::string, base::Error> readRegularFile(const std::string& path, size_t maxBytes);

// The bytes of a data: URI (base64 or percent-encoded), at most `maxBytes`.
std::expected<std::string, base::Error> decodeDataURI(std::string_view uri, size_t maxBytes);

}  // namespace quillo::wechat
