// What the account allows, asked of WeChat with calls that change nothing:
// how many drafts it holds, whether it may publish, and the calling address
// WeChat names when it refuses this machine.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

// The number of drafts in the account (draft/count).
std::expected<int64_t, base::Error> countDrafts(WeChatClient& client);

// Lists one publication (freepublish/batchget): an account without
// publishing rights is refused with 48001, one with them is answered.
std::expected<void, base::Error> probePublishing(WeChatClient& client);

// The address in a 40164 refusal's errmsg ("invalid ip 203.0.113.9 ipv6 ...,
// not in whitelist"); empty when it names none.
std::string refusedAddress(const std::string& errMsg);

// Codes by which WeChat says that this account may not call an endpoint.
bool isUnauthorizedCode(int64_t code);

}  // namespace quillo::wechat
