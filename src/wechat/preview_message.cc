/*
 * Posts a draft to one reviewer as a preview and reads back the message id, accepting it as either
 * a JSON string or an integer.
 */
#include "wechat/preview_message.h"

#include <nlohmann/json.hpp>

namespace quillo::wechat {

std::expected<std::string, base::Error> sendPreview(WeChatClient& client,
                                                    const std::string& mediaID,
                                                    const PreviewTarget& to) {
  nlohmann::ordered_json request;
  // A WeChat ID, when given, wins over the OpenID, and only one of towxname and touser is sent.
  if (!to.WeChatID.empty()) {
    request["towxname"] = to.WeChatID;
  } else {
    request["touser"] = to.OpenID;
  }
  request["mpnews"] = {{"media_id", mediaID}};
  request["msgtype"] = "mpnews";
  auto body = client.PostJSON("send preview", "/cgi-bin/message/mass/preview",
                              request.dump() + "\n");
  if (!body) return std::unexpected(body.error());
  // The answer is parsed without exceptions. An answer that is not JSON, or that has no string or
  // integer msg_id, still counts as sent and yields an empty id.
  auto answer = nlohmann::json::parse(*body, nullptr, false);
  if (!answer.is_object()) return std::string();
  auto id = answer.find("msg_id");
  if (id == answer.end()) return std::string();
  if (id->is_string()) return id->get<std::string>();
  if (id->is_number_integer()) return std::to_string(id->get<int64_t>());
  return std::string();
}

}  // namespace quillo::wechat
