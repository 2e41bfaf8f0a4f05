// An in-memory WeChatClient for the draft service tests: it hands out
// predictable URLs and media IDs, records every call in order, and can be
// told to fail a given upload.
#pragma once

#include <string>
#include <vector>

#include "wechat/client.h"
#include "wechat/errors.h"

namespace quillo::wechat {

class RecordingClient : public WeChatClient {
 public:
  // "image <path>", "material <path>", "draft"; uploads from memory are
  // "image-data <name> <size>" and "material-data <name> <size>".
  std::vector<std::string> calls;
  std::vector<DraftArticle> draft;  // the articles of the last AddDraft
  int failImageNumber = 0;          // 1-based content upload that fails; 0: none
  base::Error materialError;        // returned by UploadMaterial when set
  base::Error draftError;           // returned by AddDraft when set

  std::expected<std::string, base::Error> AccessToken() override { return "T"; }

  std::expected<std::string, base::Error> UploadContentImage(const std::string& path) override {
    calls.push_back("image " + path);
    int n = ++images_;
    if (n == failImageNumber) {
      return std::unexpected(base::makeError<APIError>("upload content image", 40005, "bad"));
    }
    return "https://wx.example.com/" + std::to_string(n);
  }

  std::expected<UploadedMaterial, base::Error> UploadMaterial(const std::string& path) override {
    calls.push_back("material " + path);
    if (materialError) return std::unexpected(materialError);
    return UploadedMaterial{"COVER_ID", "https://wx.example.com/cover"};
  }

  std::expected<std::string, base::Error> UploadContentImageData(const std::string& name,
                                                                 std::string_view bytes) override {
    calls.push_back("image-data " + name + " " + std::to_string(bytes.size()));
    int n = ++images_;
    if (n == failImageNumber) {
      return std::unexpected(base::makeError<APIError>("upload content image", 40005, "bad"));
    }
    return "https://wx.example.com/" + std::to_string(n);
  }

  std::expected<UploadedMaterial, base::Error> UploadMaterialData(const std::string& name,
                                                                  std::string_view bytes) override {
    calls.push_back("material-data " + name + " " + std::to_string(bytes.size()));
    if (materialError) return std::unexpected(materialError);
    int n = ++images_;
    return UploadedMaterial{"MEDIA_" + std::to_string(n),
                            "https://wx.example.com/m" + std::to_string(n)};
  }

  std::expected<std::string, base::Error> PostJSON(const std::string& op, const std::string& path,
                                                   const std::string&) override {
    calls.push_back("post " + op + " " + path);
    return std::string("{}");
  }

  AddDraftResult AddDraft(const std::vector<DraftArticle>& articles) override {
    calls.push_back("draft");
    draft = articles;
    if (draftError) return AddDraftResult{std::unexpected(draftError), R"({"errcode":1})"};
    return AddDraftResult{"DRAFT_ID", R"({"media_id":"DRAFT_ID"})"};
  }

 private:
  int images_ = 0;
};

}  // namespace quillo::wechat
