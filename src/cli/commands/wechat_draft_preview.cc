// `quillo wechat draft preview MEDIA_ID --to-wechat-id ID`: sends the draft
// to a reviewer's WeChat, so that a person reads it on the phone before
// anything is public.
#include "app/container.h"
#include "base/utf8.h"
#include "cli/commands/commands.h"
#include "cli/commands/wechat_draft.h"
#include "output/codes.h"
#include "wechat/account.h"
#include "wechat/errors.h"
#include "wechat/preview_message.h"

namespace quillo::cli {

namespace {

constexpr char kNotVerifiedHint[] =
    "预览需要已认证的公众号：个人主体及未认证公众号不能通过接口发送预览；可在公众号后台打开草稿，"
    "用「预览」发送到手机。";

// Checks run in this order: the media ID, then the single recipient, then the credentials. Nothing
// is sent unless all three pass.
Result runPreview(Command& cmd, const std::vector<std::string>& args) {
  const std::string mediaID = args.empty() ? std::string() : args[0];
  if (base::trimSpace(mediaID).empty()) {
    return std::unexpected(output::New(output::kInvalidInput, "MEDIA_ID is required"));
  }
  wechat::PreviewTarget to{cmd.getString("to-wechat-id"), cmd.getString("to-openid")};
  // The check fails when both flags are blank or both are set. For example, --to-wechat-id alone
  // passes, while the two together fail.
  if (base::trimSpace(to.WeChatID).empty() == base::trimSpace(to.OpenID).empty()) {
    return std::unexpected(output::New(output::kInvalidInput,
                                       "exactly one of --to-wechat-id or --to-openid is required"));
  }
  if (auto missing = checkWeChatCredentials()) return std::unexpected(*missing);

  auto sent = wechat::sendPreview(*app::current()->WeChatClient, mediaID, to);
  if (!sent) {
    const auto* api = sent.error().find<wechat::APIError>();
    // The codes isUnauthorizedCode accepts get the hint about verified accounts. Every other
    // failure, including an unknown media ID, goes through mapDraftAdminError.
    if (api != nullptr && wechat::isUnauthorizedCode(api->ErrCode())) {
      return std::unexpected(apiErrorWithHint(sent.error(), kNotVerifiedHint));
    }
    return std::unexpected(mapDraftAdminError(sent.error()));
  }
  output::Map data;
  data["media_id"] = mediaID;
  // The envelope echoes whichever recipient was used, under its own key.
  if (!to.WeChatID.empty()) {
    data["to_wechat_id"] = to.WeChatID;
  } else {
    data["to_openid"] = to.OpenID;
  }
  data["sent"] = true;
  // msg_id is the value sendPreview returned on success.
  data["msg_id"] = *sent;
  auto written = app::current()->Output->Success(output::Value(std::move(data)));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

// The two recipient flags default to empty; runPreview enforces that exactly one of them is given.
std::unique_ptr<Command> newWeChatDraftPreviewCmd() {
  auto cmd = std::make_unique<Command>(
      "preview MEDIA_ID", "把草稿作为预览发送到审阅人的微信（需已认证公众号，每天最多 100 次）");
  cmd->setArgs(ExactArgs(1));
  FlagSet& f = cmd->flags();
  f.addString("to-wechat-id", 0, "", "审阅人的微信号（与 --to-openid 二选一）");
  f.addString("to-openid", 0, "", "审阅人在本公众号下的 OpenID");
  cmd->setRun(runPreview);
  return cmd;
}

}  // namespace quillo::cli
