// The JSON records exchanged with the WeChat API: decoding its answers and
// encoding the draft request.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

// Answers. Members an answer lacks stay empty or zero; members not named
// here are ignored; a member of the wrong JSON type fails the decoding.
struct tokenResponse {
  std::string AccessToken;
  int64_t ExpiresIn = 0;
  int64_t ErrCode = 0;
  std::string ErrMsg;
};

struct uploadImgResponse {
  std::string URL;
  int64_t ErrCode = 0;
  std::string ErrMsg;
};

struct addMaterialResponse {
  std::string MediaID;
  std::string URL;
  int64_t ErrCode = 0;
  std::string ErrMsg;
};

struct draftAddResponse {
  std::string MediaID;
  int64_t ErrCode = 0;
  std::string ErrMsg;
};

// Only the error members, which every answer of the API may carry.
struct errorResponse {
  int64_t ErrCode = 0;
  std::string ErrMsg;
};

// Decodes only the first JSON value of the body; anything after it is ignored.
std::expected<tokenResponse, base::Error> decodeTokenResponse(std::string_view body);
// These decode the whole body as one JSON value.
std::expected<uploadImgResponse, base::Error> decodeUploadImgResponse(std::string_view body);
std::expected<addMaterialResponse, base::Error> decodeAddMaterialResponse(std::string_view body);
std::expected<draftAddResponse, base::Error> decodeDraftAddResponse(std::string_view body);
std::expected<errorResponse, base::Error> decodeErrorResponse(std::string_view body);

// The body of the draft request: {"articles":[...]} with each article's
// members in declared order and the empty optional ones left out.
nlohmann::ordered_json draftAddRequest(const std::vector<DraftArticle>& articles);

// Compact JSON that writes <, > and & as themselves (the article's HTML is
// sent as is), followed by one newline.
std::expected<std::string, base::Error> marshalNoEscape(const nlohmann::ordered_json& value);

}  // namespace quillo::wechat
