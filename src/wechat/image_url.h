// The image addresses that may be written into a draft body: those WeChat
// itself keeps its images at. An upload answer or a cached one is checked
// here before its URL replaces an image source, so that neither a faulty
// relay nor a tampered cache file can put a script URL or a foreign
// tracking host into an article.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::wechat {

// `url` as it goes into a body: an https URL on one of kWeChatImageHosts,
// without a user part or a port, of URL characters only. WeChat answers
// uploads with http:// URLs on those hosts, which serve https as well: such
// a URL is returned with https://. Anything else fails, saying why and
// showing (a printable cut of) the URL.
std::expected<std::string, base::Error> wechatImageURL(std::string_view url);

}  // namespace quillo::wechat
