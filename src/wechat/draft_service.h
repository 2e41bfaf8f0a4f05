// The draft service: one article (Markdown, converted on the way, or ready
// HTML) becomes one draft in the WeChat account. It runs the publishing road
// prepare (publish_plan.h), check (publish_check.h), upload
// (publish_upload.h) and submit. Errors of the conversion and of the client
// come back unchanged, so callers can tell their kinds apart; the check's
// findings come back together as one CheckError.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/converter.h"
#include "wechat/client.h"
#include "wechat/image_upload.h"
#include "wechat/publish_plan.h"
#include "wechat/publish_upload.h"

namespace quillo::wechat {

struct CreateDraftInput {
  // Must hold more than white space, unless TitleFromHeading is set; sent
  // untrimmed.
  std::string Title;
  // An empty Title is taken from the article's first level-one heading
  // (Markdown only); an article without one fails with ErrTitleRequired.
  bool TitleFromHeading = false;
  // The article converted when its Markdown is not empty; HTML is then ignored.
  convert::ConvertInput Convert;
  std::string HTML;          // the body when there is no Markdown
  std::string Author;        // no default applied here
  std::string Digest;        // empty: the conversion's digest (Markdown only)
  std::string CoverImage;    // a local image uploaded as the cover
  std::string CoverMediaID;  // an image already in the account; wins over CoverImage
  std::string SourceURL;     // the "read more" link, sent as content_source_url
  std::string MarkdownDir;   // where relative image paths are also looked for (HTML too)
  bool UploadImages = false;
  // Replace the first article of this draft instead of adding a draft.
  std::string UpdateMediaID;
  // When UpdateMediaID is empty: replace the newest draft whose title is
  // the same, if there is one, so that a retry leaves no copy behind.
  bool UpdateExisting = false;
  // Convert, read and check everything, send nothing and answer with what
  // would be uploaded and sent.
  bool DryRun = false;
  // Read the draft back once sent and warn about whatever WeChat changed.
  bool Verify = false;
  ProgressFn Progress;  // told about each upload; may be empty
  // Downloads of remote images; empty settings mean the defaults.
  std::optional<RemoteFetchOptions> Fetch;
};

struct CreateDraftResult {
  std::string MediaID;
  bool Updated = false;  // an existing draft was replaced rather than one added
  std::string Title;     // the title that was sent
  bool TitleFromHeading = false;
  std::string Digest;                         // the digest that was sent, possibly empty
  std::string ThumbMediaID;                   // the cover that was sent, if any
  std::vector<UploadedImage> UploadedImages;  // empty when nothing was handled
  std::string RawResponse;                    // WeChat's answer to the draft request
  std::vector<std::string> Warnings;          // what was left out or changed, never silently
  std::string CoverSource;  // the body image that became the cover; empty when none did
  bool DryRun = false;
  bool Verified = false;  // read back and compared (differences are warnings)
  // What a dry run would send: the images by route, the body's size.
  std::vector<PlannedImage> Planned;
  size_t ContentBytes = 0;
  size_t ContentChars = 0;
};

// The kind of the failure when no title was given and none could be found.
extern const base::Error ErrTitleRequired;

class DraftService {
 public:
  virtual ~DraftService() = default;
  // Runs strictly in order: conversion, reading and checking every image
  // and field (nothing is sent when anything fails), body images, cover,
  // draft. Uploads made before a later failure stay in the account and in
  // the upload cache.
  virtual std::expected<CreateDraftResult, base::Error> CreateDraft(
      const CreateDraftInput& input) = 0;
};

// A service over the run's converter and client; it owns neither, and both
// must outlive it.
std::unique_ptr<DraftService> NewDraftService(const convert::MarkdownConverter& converter,
                                              WeChatClient& client);

}  // namespace quillo::wechat
