/*
 * Builds a PublishPlan from the article's image sources and its cover. Each distinct source is
 * classified, then read or decoded, judged by its bytes and given a route. Local and data: images
 * are read at once. Remote ones, including a remote cover, are collected and downloaded in one
 * batch after all are known, then judged by the same classifyLoadedImage. When neither a cover
 * media ID nor a cover image is given, the first usable body image becomes the cover.
 */
#include "wechat/publish_plan.h"

#include <set>

#include "wechat/image_upload.h"
#include "wechat/limits.h"

namespace quillo::wechat {

namespace {

// Every source is capped at the material limit of 10 MB. The smaller content-image limit only
// chooses the route later.
constexpr size_t kMaxImageBytes = static_cast<size_t>(limits::kMaterialImageBytes.value);

// Reads a local or data: image; a remote one waits for downloadRemote.
void readImage(PlannedImage& image, const std::string& baseDir, const PlanInput& input) {
  switch (image.kind) {
    case ImageSourceKind::kWeChatHosted:
      // Hosted images are never loaded or classified, so they can never become the body cover.
      image.route = ImageRoute::kKeep;
      image.note = "already on wechat";
      return;
    case ImageSourceKind::kData: {
      image.origin = "data: URI";
      auto bytes = decodeDataURI(image.source, kMaxImageBytes);
      if (!bytes) {
        image.problem = bytes.error().text();
        return;
      }
      image.bytes = std::move(*bytes);
      break;
    }
    case ImageSourceKind::kRemote:
      // Downloaded later, together with the article's other remote images.
      image.origin = image.source;
      // Without fetchRemote the image stays unloaded and is marked deferred. With fetchRemote,
      // planArticle queues it for downloadRemote.
      if (!input.fetchRemote) {
        image.deferred = true;
        image.note = "remote image, downloaded when sent";
      }
      return;
    case ImageSourceKind::kLocal: {
      std::string path = resolveLocalImage(image.source, baseDir);
      if (path.empty()) {
        image.problem = "file not found";
        return;
      }
      image.origin = path;
      auto bytes = readRegularFile(path, kMaxImageBytes);
      if (!bytes) {
        image.problem = bytes.error().text();
        return;
      }
      image.bytes = std::move(*bytes);
      break;
    }
  }
  image.loaded = true;
}

// Downloads the remote images that `waiting` points at all at once, within
// one deadline, and judges what arrived.
void downloadRemote(const std::vector<PlannedImage*>& waiting, const PlannedImage* cover,
                    const RemoteFetchOptions& options) {
  if (waiting.empty()) return;
  std::vector<std::string> urls;
  for (const PlannedImage* image : waiting) urls.push_back(image->source);
  // Results are matched to images by position, so fetched[i] belongs to waiting[i].
  auto fetched = fetchRemoteImages(urls, options);
  for (size_t i = 0; i < waiting.size(); ++i) {
    PlannedImage& image = *waiting[i];
    if (!fetched[i]) {
      image.problem = "download failed: " + fetched[i].error().text();
      continue;
    }
    image.bytes = std::move(*fetched[i]);
    image.loaded = true;
    // Comparing addresses picks out the remote cover, so only it is forced to material whatever
    // its format.
    classifyLoadedImage(image, &image == cover);
  }
}

}  // namespace

std::string_view routeName(ImageRoute route) {
  switch (route) {
    case ImageRoute::kContentImage:
      return "content_image";
    case ImageRoute::kMaterial:
      return "material";
    case ImageRoute::kKeep:
      return "keep";
    case ImageRoute::kSkip:
      break;
  }
  // kSkip, and any value outside the enum, both name "skip".
  return "skip";
}

std::string resolveLocalImage(const std::string& source, const std::string& baseDir) {
  std::string path = resolveImagePath(source, baseDir);
  if (!path.empty()) return path;
  std::string decoded = percentDecode(source);
  // For example, "my%20photo.png" is retried as "my photo.png". A source with no escapes is not
  // looked up twice.
  if (decoded == source) return "";
  return resolveImagePath(decoded, baseDir);
}

void classifyLoadedImage(PlannedImage& image, bool asCover) {
  image.format = sniffImageFormat(image.bytes);
  const size_t size = image.bytes.size();
  if (image.format == ImageFormat::kUnknown) {
    image.problem = "not a JPEG, PNG, GIF or BMP image (judged by its bytes)";
    return;
  }
  if (std::string reason = incompleteImageReason(image.format, image.bytes); !reason.empty()) {
    image.problem = reason;
    return;
  }
  if (size > kMaxImageBytes) {
    image.problem = base::format("%zu bytes, more than WeChat's %lld for images", size,
                                 static_cast<long long>(limits::kMaterialImageBytes.value));
    return;
  }
  bool webFormat = image.format == ImageFormat::kJPEG || image.format == ImageFormat::kPNG;
  bool small = size < static_cast<size_t>(limits::kContentImageBytes.value);
  // For example, an 800 KB PNG in the body becomes a content image. A 2 MB PNG, any GIF or BMP,
  // and any cover go to permanent material.
  image.route =
      (!asCover && webFormat && small) ? ImageRoute::kContentImage : ImageRoute::kMaterial;
}

PublishPlan planArticle(const PlanInput& input) {
  PublishPlan plan;
  plan.article = input.article;
  plan.coverMediaID = input.coverMediaID;

  // Repeated sources are planned once, so an image named twice is read and uploaded once.
  std::set<std::string> seen;
  // These are indices and not pointers because plan.images keeps growing below, and reallocation
  // would move its elements.
  std::vector<size_t> remoteImages;  // downloaded together once all are known
  for (const std::string& source : input.sources) {
    if (!seen.insert(source).second) continue;
    PlannedImage image;
    image.source = source;
    image.kind = classifyImageSource(source);
    // With uploads off, only hosted images keep their route. Every other source is skipped with a
    // warning and never read.
    if (!input.uploadImages && image.kind != ImageSourceKind::kWeChatHosted) {
      image.route = ImageRoute::kSkip;
      image.note = "upload disabled";
      plan.warnings.push_back("image not uploaded (upload disabled); WeChat drops its address: " +
                              source);
      plan.images.push_back(std::move(image));
      continue;
    }
    readImage(image, input.baseDir, input);
    if (image.loaded) classifyLoadedImage(image, false);
    if (image.kind == ImageSourceKind::kRemote && input.fetchRemote) {
      remoteImages.push_back(plan.images.size());
    }
    plan.images.push_back(std::move(image));
  }

  if (plan.coverMediaID.empty() && !input.coverImage.empty()) {
    PlannedImage cover;
    cover.source = input.coverImage;
    cover.origin = input.coverImage;
    cover.kind = classifyImageSource(input.coverImage);
    if (cover.kind == ImageSourceKind::kRemote) {
      // A cover named by URL (front matter allows it) is downloaded like a
      // body image, and like one only when the draft is really sent.
      readImage(cover, input.baseDir, input);
    } else {
      // Any cover that is not a URL is read as a path exactly as given. It is not resolved against
      // baseDir or percent-decoded.
      cover.kind = ImageSourceKind::kLocal;
      auto bytes = readRegularFile(input.coverImage, kMaxImageBytes);
      if (bytes) {
        cover.bytes = std::move(*bytes);
        cover.loaded = true;
        classifyLoadedImage(cover, true);
      } else {
        cover.problem = bytes.error().text();
      }
    }
    plan.coverFile = std::move(cover);
  }

  std::vector<PlannedImage*> waiting;
  // Pointers are taken only here, once plan.images and coverFile no longer change.
  for (size_t i : remoteImages) waiting.push_back(&plan.images[i]);
  const PlannedImage* remoteCover = nullptr;
  if (plan.coverFile && plan.coverFile->kind == ImageSourceKind::kRemote && input.fetchRemote) {
    remoteCover = &*plan.coverFile;
    waiting.push_back(&*plan.coverFile);
  }
  downloadRemote(waiting, remoteCover, input.fetch);

  if (plan.coverMediaID.empty() && !plan.coverFile) {
    // WeChat requires a cover for a news article: the first body image that
    // can be uploaded serves, as permanent material whose URL also goes
    // into the body, so the image is uploaded once.
    for (size_t i = 0; i < plan.images.size(); ++i) {
      PlannedImage& image = plan.images[i];
      // A deferred remote image also qualifies, but only a loaded one has its route set to
      // material here.
      if (!image.problem.empty() || !(image.loaded || image.deferred)) continue;
      if (image.loaded) image.route = ImageRoute::kMaterial;
      // This stores the index into plan.images. checkPlan accepts its presence as a cover.
      plan.coverFromBody = i;
      break;
    }
  }
  return plan;
}

}  // namespace quillo::wechat
