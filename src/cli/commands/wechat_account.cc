// `quillo wechat account`: what the account can do, found out before any
// article is sent, with calls that change nothing: a token, the IP
// allow-list, publishing rights and the drafts held.
#include "app/container.h"
#include "cli/commands/commands.h"
#include "cli/commands/wechat_draft.h"
#include "output/codes.h"
#include "wechat/account.h"
#include "wechat/errors.h"

namespace quillo::cli {

namespace {

constexpr int64_t kNotAllowListed = 40164;

const wechat::APIError* apiError(const base::Error& err) { return err.find<wechat::APIError>(); }

bool refusedAddress(const base::Error& err) {
  const wechat::APIError* api = apiError(err);
  return api != nullptr && api->ErrCode() == kNotAllowListed;
}

// This machine is not on the allow-list: nothing else can be asked, and the
// address WeChat saw is the one to add.
void reportRefused(const base::Error& err, output::Map& data) {
  const std::string address = wechat::refusedAddress(apiError(err)->ErrMsg());
  data["ip_allowed"] = false;
  if (!address.empty()) data["ip"] = address;
  data["can_publish"] = false;
  data["publish_reason"] = std::string("调用方 IP 不在白名单中，无法检查发布权限。");
  std::string hint = wechat::draftErrorHint(kNotAllowListed);
  if (!address.empty()) hint += "需要添加的地址：" + address + "。";
  data["hint"] = std::move(hint);
}

Result runAccount(Command&, const std::vector<std::string>&) {
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);
  app::Container& c = *app::current();
  wechat::WeChatClient& client = *c.WeChatClient;
  output::Map data;
  data["app_id"] = c.Config.WeChat.AppID;

  auto token = client.AccessToken();
  if (!token) {
    if (!refusedAddress(token.error())) return std::unexpected(mapWeChatError(token.error()));
    reportRefused(token.error(), data);
  } else {
    data["token_source"] = client.TokenSource();
    // A token given as it is reaches WeChat first here: the count is also
    // the allow-list's answer.
    auto drafts = wechat::countDrafts(client);
    if (!drafts && !refusedAddress(drafts.error())) {
      return std::unexpected(mapDraftAdminError(drafts.error()));
    }
    if (!drafts) {
      reportRefused(drafts.error(), data);
    } else {
      data["ip_allowed"] = true;
      data["draft_count"] = *drafts;
      auto probe = wechat::probePublishing(client);
      const wechat::APIError* api = probe ? nullptr : apiError(probe.error());
      if (!probe && api == nullptr) return std::unexpected(mapWeChatError(probe.error()));
      data["can_publish"] = probe.has_value();
      if (api != nullptr) {
        data["publish_errcode"] = api->ErrCode();
        data["publish_reason"] = wechat::isUnauthorizedCode(api->ErrCode())
                                     ? wechat::draftErrorHint(api->ErrCode())
                                     : probe.error().text();
        data["hint"] = std::string(
            "草稿可以创建与预览，但不能通过接口发布：请在公众号后台「内容管理-草稿箱」中手动发布。");
      }
    }
  }
  auto written = c.Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

std::unique_ptr<Command> newWeChatAccountCmd() {
  auto cmd = std::make_unique<Command>(
      "account", "检查公众号能做什么：凭据、IP 白名单、发布权限与草稿数量（不改动任何内容）");
  cmd->setArgs(NoArgs());
  cmd->setRun(runAccount);
  return cmd;
}

}  // namespace quillo::cli
