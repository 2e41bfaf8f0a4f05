// The program's entry into the command tree and the run cycle that turns
// every outcome into one envelope and an exit code.
#pragma once

#include <memory>

#include "base/error.h"
#include "cli/command.h"

namespace quillo::cli {

// Builds a fresh tree, runs it on the process arguments and returns the exit
// code: 0 on success (help and completion scripts included), else the result
// of handleExecuteError.
int Execute(int argc, char** argv);

// The root command with its global flags, pre-run step and subcommands.
std::unique_ptr<Command> NewRootCmd();

// Writes the one failure envelope for `err` on standard output (pretty as
// far as --pretty was parsed) and returns 1. An AppError keeps its code;
// any other error becomes INVALID_INPUT with its text.
int handleExecuteError(const base::Error& err, bool pretty);

}  // namespace quillo::cli
