// Every limit of the WeChat Official Account API that quillo relies on, in
// one table, each with where it comes from. The checks before a draft is
// sent, the image routing and the token cache read their numbers here and
// nowhere else.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo::wechat {

struct WeChatLimit {
  int64_t value;
  std::string_view unit;
  std::string_view source;
};

namespace limits {

// Article fields (draft_add: "title ≤ 32 characters, author ≤ 16, digest ≤
// 128"; answers 45003, 45110 and 45004 when they are longer).
inline constexpr WeChatLimit kTitleChars{32, "characters", "draft_add, article.title"};
inline constexpr WeChatLimit kAuthorChars{16, "characters", "draft_add, article.author"};
inline constexpr WeChatLimit kDigestChars{128, "characters", "draft_add, article.digest"};
// Article body (draft_add: content "under 20,000 characters and under 1 MB";
// answers 45002 when larger). The characters are those of the text, as the
// editor counts an article's length; the bytes are those of the HTML.
inline constexpr WeChatLimit kContentChars{20000, "characters", "draft_add, article.content"};
inline constexpr WeChatLimit kContentBytes{1 << 20, "bytes", "draft_add, article.content"};
// Content image (media/uploadimg: "JPEG or PNG only, under 1 MB").
inline constexpr WeChatLimit kContentImageBytes{1 << 20, "bytes", "media/uploadimg"};
// Permanent image material (material/add_material type image: "BMP, PNG,
// JPEG, GIF, up to 10 MB"); also the cover, which must be such material.
inline constexpr WeChatLimit kMaterialImageBytes{10 << 20, "bytes",
                                                 "material/add_material, type image"};
// Draft pages (draft/batchget: "count 1..20"); each draft's articles carry
// their content unless no_content is 1.
inline constexpr WeChatLimit kDraftPageSize{20, "drafts", "draft/batchget, count"};
// Access tokens (stable_token: "expires_in ≤ 7200"; renewed by WeChat 5
// minutes before expiry, old and new valid meanwhile, so a token is good for
// at least 300 s after it was handed out).
inline constexpr WeChatLimit kTokenLifetimeSeconds{7200, "seconds", "stable_token, expires_in"};
inline constexpr WeChatLimit kTokenRenewalSeconds{300, "seconds",
                                                  "stable_token, renewal overlap before expiry"};
// Room to keep for a token ("at least 512 characters").
inline constexpr WeChatLimit kTokenMaxChars{512, "characters", "stable_token, access_token"};

}  // namespace limits

// Hosts whose image URLs WeChat keeps in an article body as they are: the
// addresses that uploadimg and add_material answer with.
inline constexpr std::string_view kWeChatImageHosts[] = {"mmbiz.qpic.cn", "mmbiz.qlogo.cn"};

}  // namespace quillo::wechat
