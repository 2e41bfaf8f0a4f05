// The upload step of publishing: the images of a checked plan go to WeChat
// one after another, and the body's img src values are pointed at the
// copies WeChat keeps.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wechat/client.h"
#include "wechat/image_upload.h"
#include "wechat/publish_plan.h"

namespace quillo::wechat {

// Receives one line per image before it is sent, such as
// "uploading 3/12 img/a.png (245 KB)", or "cached 3/12 img/a.png (uploaded
// before, not sent again)" for an image the upload cache answers.
using ProgressFn = std::function<void(std::string_view line)>;

struct UploadOutcome {
  std::string content;                // the body with every uploaded image's src rewritten
  std::string coverMediaID;           // the cover that was given or uploaded
  std::vector<UploadedImage> report;  // one entry per distinct image source
};

// The report entries of a plan that is not sent (a dry run): what each
// image would become, without URLs.
std::vector<UploadedImage> plannedReport(const PublishPlan& plan);

// Uploads the plan's images in order, then the cover file. Stops at the
// first failure and returns it unchanged; images already uploaded stay in
// the account (and in the upload cache, so a second run sends only the
// rest).
std::expected<UploadOutcome, base::Error> uploadPlan(WeChatClient& client, const PublishPlan& plan,
                                                     const ProgressFn& progress);

// "uploading <n>/<total> <source> (<size> KB)", or with `cached`
// "cached <n>/<total> <source> (uploaded before, not sent again)".
std::string progressLine(size_t n, size_t total, std::string_view source, size_t bytes,
                         bool cached = false);

}  // namespace quillo::wechat
