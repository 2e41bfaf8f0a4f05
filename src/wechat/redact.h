// Keeps secrets out of texts that come from outside our own code (the HTTP
// transport's messages), before they become part of an error.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillo::wechat {

// Cuts every URL in `text` down to its scheme and host (request URLs carry
// the app secret or an access token in their query), then replaces each
// non-empty value of `secrets` that is still present by "[redacted]".
std::string redactSecrets(std::string text, std::initializer_list<std::string_view> secrets);

// Only the second half of redactSecrets: each non-empty value of `secrets`
// in `text` becomes "[redacted]"; everything else stays as it is.
std::string redactValues(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace quillo::wechat
