/*
 * Sends the images of a checked plan to WeChat and rewrites the body to point at them. uploadPlan
 * uploads each image routed to content image or material, in plan order, collecting source-to-URL
 * replacements and report entries, then uploads the cover file. The body is rewritten in one pass,
 * and only after all of these uploads succeeded. plannedReport builds the same kind of report for
 * a dry run, using the same isSent test.
 */
#include "wechat/publish_upload.h"

#include <map>

#include "wechat/errors.h"
#include "wechat/img_src.h"

namespace quillo::wechat {

namespace {

bool isSent(const PlannedImage& image) {
  return image.route == ImageRoute::kContentImage || image.route == ImageRoute::kMaterial;
}

// Kept and skipped images get an empty URL, the third member set to true, and the plan's note.
UploadedImage notSent(const PlannedImage& image) {
  return UploadedImage{image.source, "", true, image.note};
}

// The name the multipart part carries: the source's last element with the
// extension its bytes call for.
std::string partName(const PlannedImage& image) {
  std::string name = image.kind == ImageSourceKind::kLocal ? image.origin : std::string("image");
  if (image.kind == ImageSourceKind::kRemote) {
    std::string_view url = image.source;
    url = url.substr(0, url.find_first_of("?#"));
    name = std::string(url.substr(url.rfind('/') + 1));
  }
  return uploadFileName(name, image.format);
}

}  // namespace

std::string progressLine(size_t n, size_t total, std::string_view source, size_t bytes,
                         bool cached) {
  if (cached) {
    return base::format("cached %zu/%zu %.*s (uploaded before, not sent again)", n, total,
                        static_cast<int>(source.size()), source.data());
  }
  return base::format("uploading %zu/%zu %.*s (%zu KB)", n, total, static_cast<int>(source.size()),
                      source.data(), (bytes + 1023) / 1024);
}

std::vector<UploadedImage> plannedReport(const PublishPlan& plan) {
  std::vector<UploadedImage> report;
  for (const PlannedImage& image : plan.images) {
    // A deferred image's route is still unknown, so it is reported like one to be sent.
    report.push_back(isSent(image) || image.deferred ? UploadedImage{image.source, "", false, ""}
                                                     : notSent(image));
  }
  return report;
}

std::expected<UploadOutcome, base::Error> uploadPlan(WeChatClient& client, const PublishPlan& plan,
                                                     const ProgressFn& progress) {
  size_t total = plan.coverFile ? 1 : 0;
  for (const PlannedImage& image : plan.images) total += isSent(image) ? 1 : 0;
  size_t n = 0;
  // A person watching is told the truth: an image this account already has
  // is not uploaded again.
  auto announce = [&](const PlannedImage& image, bool material) {
    // With no listener, IsUploaded is never asked. n counts announced images only, which matches
    // total.
    if (!progress) return;
    progress(progressLine(++n, total, image.source, image.bytes.size(),
                          client.IsUploaded(material, image.bytes)));
  };

  UploadOutcome outcome;
  outcome.coverMediaID = plan.coverMediaID;
  std::map<std::string, std::string> replacements;
  for (size_t i = 0; i < plan.images.size(); ++i) {
    const PlannedImage& image = plan.images[i];
    if (!isSent(image)) {
      outcome.report.push_back(notSent(image));
      continue;
    }
    announce(image, image.route == ImageRoute::kMaterial);
    std::string url;
    if (image.route == ImageRoute::kContentImage) {
      auto uploaded = client.UploadContentImageData(partName(image), image.bytes);
      if (!uploaded) return std::unexpected(uploaded.error());
      url = std::move(*uploaded);
    } else {
      auto uploaded = client.UploadMaterialData(partName(image), image.bytes);
      if (!uploaded) return std::unexpected(uploaded.error());
      // The body needs a URL for its img src, so a material answer without one fails the whole
      // upload.
      if (uploaded->URL.empty()) {
        return std::unexpected(base::makeError<APIError>(
            "upload material", 0, "no url in the answer for " + image.source));
      }
      url = uploaded->URL;
      // Only the material branch takes the cover from the body, so coverFromBody has an effect
      // only when that image was routed to material.
      if (plan.coverFromBody == i) outcome.coverMediaID = uploaded->MediaID;
    }
    replacements[image.source] = url;
    outcome.report.push_back(UploadedImage{image.source, url, false, ""});
  }
  if (plan.coverFile) {
    const PlannedImage& cover = *plan.coverFile;
    announce(cover, true);
    auto uploaded =
        client.UploadMaterialData(uploadFileName(cover.origin, cover.format), cover.bytes);
    if (!uploaded) return std::unexpected(uploaded.error());
    // The cover file is uploaded last, so its media ID replaces both a given coverMediaID and one
    // taken from the body.
    outcome.coverMediaID = uploaded->MediaID;
  }
  outcome.content = replaceImgSrcs(plan.article.Content, replacements);
  return outcome;
}

}  // namespace quillo::wechat
