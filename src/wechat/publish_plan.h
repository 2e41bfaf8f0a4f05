// The first step of publishing: everything a draft needs, gathered and read
// before anything is sent. The later steps are publish_check.h (what WeChat
// would refuse or silently drop), publish_upload.h (the images) and the
// submission of the article; the draft service runs them in that order, and
// other commands that send articles can reuse each of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wechat/client.h"
#include "wechat/image_format.h"
#include "wechat/image_source.h"
#include "wechat/remote_image.h"

namespace quillo::wechat {

// Where an image goes.
enum class ImageRoute {
  kContentImage,  // media/uploadimg: JPEG or PNG under 1 MB; its URL goes into the body
  kMaterial,      // material/add_material: larger images, GIF and BMP, and covers
  kKeep,          // already on WeChat's image host: left as it is
  kSkip,          // not uploaded (uploading turned off): left as it is, with a warning
};

// "content_image", "material", "keep", "skip".
std::string_view routeName(ImageRoute route);

struct PlannedImage {
  std::string source;  // as the article lists it
  ImageSourceKind kind = ImageSourceKind::kLocal;
  std::string origin;  // the local path found, the URL, or "data: URI"
  std::string bytes;   // the image, once read; empty when it could not be
  bool loaded = false;
  // A remote image not downloaded because nothing may be sent (a dry run):
  // its format and route are known only once it is downloaded.
  bool deferred = false;
  ImageFormat format = ImageFormat::kUnknown;
  ImageRoute route = ImageRoute::kSkip;
  std::string problem;  // why it cannot be sent as it is; empty when it can
  std::string note;     // why it is kept or skipped
};

// The images of one article, each distinct source once, in the order of
// their first use.
struct PublishPlan {
  DraftArticle article;  // the body not yet rewritten
  std::vector<PlannedImage> images;
  // The cover: an image already in the account, a local file, or (when
  // neither is given) the first usable body image, whose index is kept.
  std::string coverMediaID;
  std::optional<PlannedImage> coverFile;
  std::optional<size_t> coverFromBody;
  std::vector<std::string> warnings;
};

struct PlanInput {
  DraftArticle article;              // title, author, digest and the HTML body
  std::vector<std::string> sources;  // the body's image sources, in order
  std::string baseDir;               // where relative image paths are also looked for
  std::string coverImage;            // a local cover image, may be empty
  std::string coverMediaID;          // wins over coverImage
  bool uploadImages = true;
  // False: remote images are not downloaded (a dry run makes no request);
  // their checks then wait until the upload.
  bool fetchRemote = true;
  RemoteFetchOptions fetch;
};

// Reads every image (local files, data: URIs, remote downloads), judges its
// format by its bytes and chooses its route. Failures are recorded in the
// images' `problem`, never returned: the check reports them all at once.
PublishPlan planArticle(const PlanInput& input);

// Sets format, route and problem of an image whose bytes were just read;
// `asCover` asks for image material.
void classifyLoadedImage(PlannedImage& image, bool asCover);

// The local file for an image source, tried as written and then
// percent-decoded (Markdown writes "图片 1.png" as "%E5%9B%BE%E7%89%87%201.png").
std::string resolveLocalImage(const std::string& source, const std::string& baseDir);

}  // namespace quillo::wechat
