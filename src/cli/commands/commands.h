// Builders of quillo's commands, one file per command, and what their
// handlers share. Every leaf handler writes one success envelope through the
// current container's writer, or returns an output::AppError and writes
// nothing; the run cycle reports the failure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace quillo::cli {

std::unique_ptr<Command> newVersionCmd();
std::unique_ptr<Command> newWeChatCmd();
std::unique_ptr<Command> newWeChatDraftCmd();

std::unique_ptr<Command> newInitCmd();
std::unique_ptr<Command> newConfigCmd();
// Builders of the other commands go here, one line each:
std::unique_ptr<Command> newWeChatConvertCmd();
std::unique_ptr<Command> newWeChatDraftCreateCmd();
std::unique_ptr<Command> newWeChatDraftListCmd();
std::unique_ptr<Command> newWeChatDraftGetCmd();
std::unique_ptr<Command> newWeChatDraftUpdateCmd();
std::unique_ptr<Command> newWeChatDraftDeleteCmd();
std::unique_ptr<Command> newWeChatPublishCmd();
std::unique_ptr<Command> newWeChatThemesCmd();
std::unique_ptr<Command> newWeChatPreviewCmd();
std::unique_ptr<Command> newWeChatAccountCmd();
std::unique_ptr<Command> newWeChatDraftPreviewCmd();
std::unique_ptr<Command> newMcpCmd();
std::unique_ptr<Command> newSchemaCmd();

// The handler of a group command: its help on standard error, nothing on
// standard output, success.
Result runGroupHelp(Command& cmd, const std::vector<std::string>& args);

}  // namespace quillo::cli
