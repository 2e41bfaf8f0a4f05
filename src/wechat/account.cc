/*
 * Read-only probes of the account over PostJSON, plus two helpers that read refusals; each probe
 * passes the client's errors on unchanged.
 */
#include "wechat/account.h"

#include <nlohmann/json.hpp>
#include <regex>

#include "wechat/errors.h"

namespace quillo::wechat {

std::expected<int64_t, base::Error> countDrafts(WeChatClient& client) {
  const std::string op = "count drafts";
  auto body = client.PostJSON(op, "/cgi-bin/draft/count", "{}\n");
  if (!body) return std::unexpected(body.error());
  // Parsed without exceptions, so text that is not JSON, a non-object answer, or an absent or
  // non-integer total_count all end as one APIError with code 0.
  auto answer = nlohmann::json::parse(*body, nullptr, false);
  auto count = answer.is_object() ? answer.find("total_count") : answer.end();
  if (count == answer.end() || !count->is_number_integer()) {
    return std::unexpected(base::makeError<APIError>(op, 0, "missing total_count in response"));
  }
  return count->get<int64_t>();
}

std::expected<void, base::Error> probePublishing(WeChatClient& client) {
  auto body = client.PostJSON("list publications", "/cgi-bin/freepublish/batchget",
                              R"({"offset":0,"count":1,"no_content":1})"
                              "\n");
  // Only whether the call was refused matters; the answer body is dropped.
  if (!body) return std::unexpected(body.error());
  return {};
}

std::string refusedAddress(const std::string& errMsg) {
  static const std::regex kAfterIP(R"(\bip\s+([0-9A-Fa-f.:]+))");
  std::smatch m;
  if (std::regex_search(errMsg, m, kAfterIP)) return m[1].str();
  return "";
}

bool isUnauthorizedCode(int64_t code) { return code == 48001 || code == 48004; }

}  // namespace quillo::wechat
