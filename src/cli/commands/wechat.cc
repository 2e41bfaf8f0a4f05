#include "cli/commands/commands.h"

namespace quillo::cli {

std::unique_ptr<Command> newWeChatCmd() {
  auto cmd = std::make_unique<Command>("wechat", "微信公众号能力：convert / draft");
  cmd->setArgs(NoArgs());
  cmd->setRun(runGroupHelp);
  cmd->addCommand(newWeChatConvertCmd());
  cmd->addCommand(newWeChatDraftCmd());
  cmd->addCommand(newWeChatThemesCmd());
  cmd->addCommand(newWeChatPreviewCmd());
  return cmd;
}

std::unique_ptr<Command> newWeChatDraftCmd() {
  auto cmd = std::make_unique<Command>("draft", "微信公众号草稿：create");
  cmd->setArgs(NoArgs());
  cmd->setRun(runGroupHelp);
  cmd->addCommand(newWeChatDraftCreateCmd());
  return cmd;
}

}  // namespace quillo::cli
