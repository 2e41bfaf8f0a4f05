// Uploading the local images of an article body and pointing the body at
// the copies WeChat keeps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

// One entry of the image report.
struct UploadedImage {
  std::string Source;     // the image source as the article lists it
  std::string WeChatURL;  // where WeChat keeps the upload; empty when skipped
  bool Skipped = false;
  std::string Reason;  // "remote image" or "file not found" when skipped
};

struct ImageUploadResult {
  std::string html;                   // the body, rewritten as far as the uploads got
  std::vector<UploadedImage> images;  // one entry per source handled, in list order
  base::Error error;                  // the first upload failure, unchanged
};

// For each source in order: remote (http:// or https://) sources are skipped,
// sources without a local file are skipped, the others are uploaded as
// content images and every occurrence of the source text in the HTML is
// replaced by the returned URL. Stops at the first failed upload.
ImageUploadResult uploadAndReplaceImages(WeChatClient& client, std::string html,
                                         const std::vector<std::string>& sources,
                                         const std::string& markdownDir);

// The local file for an image source: an absolute source as it is; a relative
// one under the working directory first, then under `markdownDir`. The
// source is used as written (no percent-decoding, no query or fragment
// removal). Empty when no file is found.
std::string resolveImagePath(const std::string& source, const std::string& markdownDir);

// True when `path` names something that exists and is not a directory
// (links followed); false on any failure to ask.
bool fileExists(const std::string& path);

// `dir` joined with `name` and cleaned lexically: repeated separators, "."
// elements and ".." elements with their parents removed ("." when nothing
// is left).
std::string joinPath(const std::string& dir, const std::string& name);

// `path` cleaned lexically the same way.
std::string cleanPath(std::string_view path);

}  // namespace quillo::wechat
