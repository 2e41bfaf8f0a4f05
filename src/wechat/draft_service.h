// The draft service: one article (Markdown, converted on the way, or ready
// HTML) becomes one draft in the WeChat account, with its local images and
// its cover uploaded first. Errors of the conversion and of the client come
// back unchanged, so callers can tell their kinds apart.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/converter.h"
#include "wechat/client.h"
#include "wechat/image_upload.h"

namespace quillo::wechat {

struct CreateDraftInput {
  std::string Title;         // must hold more than white space; sent untrimmed
  std::string Markdown;      // converted when not empty; HTML is then ignored
  std::string HTML;          // the body when Markdown is empty
  std::string ThemeName;     // empty: the default theme
  std::string Author;        // no default applied here
  std::string Digest;        // empty: the conversion's digest (Markdown only)
  std::string CoverImage;    // a local image uploaded as the cover
  std::string CoverMediaID;  // an image already in the account; wins over CoverImage
  std::string MarkdownDir;   // where relative image paths are also looked for
  bool UploadImages = false;
  convert::ConvertOptions ConvertOptions;
};

struct CreateDraftResult {
  std::string MediaID;
  std::string Title;
  std::string Digest;                         // the digest that was sent, possibly empty
  std::string ThumbMediaID;                   // the cover that was sent, if any
  std::vector<UploadedImage> UploadedImages;  // empty when nothing was handled
  std::string RawResponse;                    // WeChat's answer to the draft request
};

class DraftService {
 public:
  virtual ~DraftService() = default;
  // Runs strictly in order: conversion, body images, cover, draft. Uploads
  // made before a later failure stay in the account.
  virtual std::expected<CreateDraftResult, base::Error> CreateDraft(
      const CreateDraftInput& input) = 0;
};

// A service over the run's converter and client; it owns neither, and both
// must outlive it.
std::unique_ptr<DraftService> NewDraftService(const convert::MarkdownConverter& converter,
                                              WeChatClient& client);

}  // namespace quillo::wechat
