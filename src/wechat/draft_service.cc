#include "wechat/draft_service.h"

#include <utility>

#include "base/utf8.h"
#include "wechat/errors.h"

namespace quillo::wechat {

namespace {

class draftService final : public DraftService {
 public:
  draftService(const convert::MarkdownConverter& converter, WeChatClient& client)
      : converter_(converter), client_(client) {}

  std::expected<CreateDraftResult, base::Error> CreateDraft(
      const CreateDraftInput& input) override {
    if (base::trimSpace(input.Title).empty()) {
      return std::unexpected(base::makeError<AuthError>("title is required"));
    }

    std::string body;
    std::vector<std::string> sources;
    std::string digest = input.Digest;
    if (!input.Markdown.empty()) {
      auto converted = converter_.Convert(
          convert::ConvertInput{input.Markdown, input.ThemeName, input.ConvertOptions});
      if (!converted) return std::unexpected(converted.error());
      body = std::move(converted->HTML);
      sources = std::move(converted->Images);
      if (digest.empty()) digest = converted->Digest;
    } else {
      // Ready HTML is sent as it is: its images are never uploaded.
      body = input.HTML;
    }

    CreateDraftResult result;
    result.Title = input.Title;
    result.Digest = digest;

    if (input.UploadImages && !sources.empty()) {
      ImageUploadResult uploaded =
          uploadAndReplaceImages(client_, std::move(body), sources, input.MarkdownDir);
      if (uploaded.error) return std::unexpected(uploaded.error);
      body = std::move(uploaded.html);
      result.UploadedImages = std::move(uploaded.images);
    }

    std::string cover = input.CoverMediaID;
    if (cover.empty() && !input.CoverImage.empty()) {
      auto material = client_.UploadMaterial(input.CoverImage);
      if (!material) return std::unexpected(material.error());
      cover = material->MediaID;
    }
    result.ThumbMediaID = cover;

    DraftArticle article;
    article.Title = input.Title;
    article.Author = input.Author;
    article.Digest = digest;
    article.Content = std::move(body);
    article.ThumbMediaID = cover;
    article.ShowCoverPic = 0;
    AddDraftResult added = client_.AddDraft({std::move(article)});
    if (!added.mediaId) return std::unexpected(added.mediaId.error());
    result.MediaID = std::move(*added.mediaId);
    result.RawResponse = added.raw.value_or("");
    return result;
  }

 private:
  const convert::MarkdownConverter& converter_;
  WeChatClient& client_;
};

}  // namespace

std::unique_ptr<DraftService> NewDraftService(const convert::MarkdownConverter& converter,
                                              WeChatClient& client) {
  return std::make_unique<draftService>(converter, client);
}

}  // namespace quillo::wechat
