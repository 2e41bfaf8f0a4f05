/*
 * Builds the `wechat` group and its `draft` subgroup. Called without a subcommand, each prints its
 * help through runGroupHelp, and NoArgs rejects stray words. After every subcommand has been
 * added, completeThemeFlags walks the whole subtree.
 */
#include "cli/commands/commands.h"
#include "cli/commands/theme_choice.h"

namespace quillo::cli {
namespace {

// Every --theme below `wechat` names a theme, whichever file declares it, so
// they all complete to theme names.
void completeThemeFlags(Command& cmd) {
  // Only a --theme flag without a completion gets one, so a completion already set by addThemeFlag
  // is kept. The recursion also reaches draft's own children.
  if (Flag* theme = cmd.flags().lookup("theme"); theme != nullptr && theme->completion.empty()) {
    theme->completion = themeNameCompletion();
  }
  for (const auto& child : cmd.commands()) completeThemeFlags(*child);
}

}  // namespace

std::unique_ptr<Command> newWeChatCmd() {
  auto cmd = std::make_unique<Command>("wechat", "微信公众号能力：convert / draft / publish");
  cmd->setArgs(NoArgs());
  cmd->setRun(runGroupHelp);
  cmd->addCommand(newWeChatConvertCmd());
  cmd->addCommand(newWeChatDraftCmd());
  cmd->addCommand(newWeChatPublishCmd());
  cmd->addCommand(newWeChatThemesCmd());
  cmd->addCommand(newWeChatPreviewCmd());
  cmd->addCommand(newWeChatAccountCmd());
  // This must run after the addCommand calls, because only commands already in the tree are
  // visited.
  completeThemeFlags(*cmd);
  return cmd;
}

std::unique_ptr<Command> newWeChatDraftCmd() {
  auto cmd =
      std::make_unique<Command>("draft", "微信公众号草稿：create / list / get / update / delete");
  cmd->setArgs(NoArgs());
  cmd->setRun(runGroupHelp);
  cmd->addCommand(newWeChatDraftCreateCmd());
  cmd->addCommand(newWeChatDraftListCmd());
  cmd->addCommand(newWeChatDraftGetCmd());
  cmd->addCommand(newWeChatDraftUpdateCmd());
  cmd->addCommand(newWeChatDraftDeleteCmd());
  cmd->addCommand(newWeChatDraftPreviewCmd());
  return cmd;
}

}  // namespace quillo::cli
