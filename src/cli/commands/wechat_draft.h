// The helpers of `quillo wechat draft create` that other tests reach.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "output/app_error.h"

namespace quillo::cli {

// The first text that is not empty once surrounding white space is removed,
// returned as it was; empty when there is none.
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

// Absent when the run's configuration can authenticate (an access token, or
// both app ID and app secret), else WECHAT_AUTH_ERROR with details that say
// where credentials go.
std::optional<output::AppError> checkWeChatCredentials();

// The envelope error for a failure of the draft service, by the first error
// kind found in its chain: auth, network, file, check (INVALID_INPUT with
// the problems as details), WeChat API, anything else.
output::AppError mapWeChatError(const base::Error& err);

// The directory of `path`, taken lexically ("." for a bare file name).
std::string parentDirectory(const std::string& path);

}  // namespace quillo::cli
