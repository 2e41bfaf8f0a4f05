// The machine-readable error codes that failure envelopes carry. Callers
// branch on these, so the set is closed and the texts never change.
#pragma once

namespace quillo::output {

inline constexpr char kInvalidInput[] = "INVALID_INPUT";
inline constexpr char kFileNotFound[] = "FILE_NOT_FOUND";
inline constexpr char kMarkdownConvertError[] = "MARKDOWN_CONVERT_ERROR";
inline constexpr char kConfigError[] = "CONFIG_ERROR";
inline constexpr char kWeChatAuthError[] = "WECHAT_AUTH_ERROR";
inline constexpr char kWeChatAPIError[] = "WECHAT_API_ERROR";
inline constexpr char kNetworkError[] = "NETWORK_ERROR";
inline constexpr char kInternalError[] = "INTERNAL_ERROR";

}  // namespace quillo::output
