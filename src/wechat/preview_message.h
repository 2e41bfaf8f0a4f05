// A draft sent to one reviewer's WeChat as a preview (message/mass/preview):
// the reviewer reads it on the phone before anything is public.
#pragma once

#include <expected>
#include <string>

#include "base/error.h"
#include "wechat/client.h"

namespace quillo::wechat {

struct PreviewTarget {
  std::string WeChatID;  // the reviewer's WeChat ID (towxname), or
  std::string OpenID;    // the reviewer's OpenID for this account (touser)
};

// Sends the draft `mediaID` to the target; returns WeChat's msg_id (empty
// when it gives none).
std::expected<std::string, base::Error> sendPreview(WeChatClient& client,
                                                    const std::string& mediaID,
                                                    const PreviewTarget& to);

}  // namespace quillo::wechat
