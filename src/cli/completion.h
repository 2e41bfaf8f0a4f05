// Shell completion: the `completion` command and the scripts it prints. The
// scripts carry the command tree in them (subcommands, flags and which flags
// take a value), so completing never runs the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace quillo::cli {

// `completion` with one subcommand per shell: bash, zsh, fish, powershell.
std::unique_ptr<Command> newCompletionCommand(const std::string& programName);

// The completion script of `root`'s tree for `shell` (one of the four
// names); empty for any other shell.
std::string completionScript(const Command& root, std::string_view shell);

}  // namespace quillo::cli
