// The image report of a draft and finding the local files of image sources.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

// One entry of the image report.
struct UploadedImage {
  std::string Source;     // the image source as the article lists it
  std::string WeChatURL;  // where WeChat keeps the upload; empty when skipped
  bool Skipped = false;
  std::string Reason;  // why it was not uploaded: "already on wechat", "upload disabled"
};

// The local file for an image source: an absolute source as it is; a relative
// one under the working directory first, then under `markdownDir`. The
// source is used as written here (resolveLocalImage in publish_plan.h also
// tries it percent-decoded). Empty when no file is found.
std::string resolveImagePath(const std::string& source, const std::string& markdownDir);

}  // namespace quillo::wechat
