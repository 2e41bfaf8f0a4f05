// The MCP tools: one per thing the command line does, each a command of the
// tree run with the arguments turned into its words and flags. The table
// gives a tool's input schema, the check of its arguments and its command
// line, so the three cannot drift apart.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/value.h"

namespace quillo::mcp {

// A command line for the tree, below the program name, and the text the
// command reads as its standard input.
struct ToolCommand {
  std::vector<std::string> args;
  std::string stdinText;
  std::string schemaCommand;  // the command whose data schema the tool answers with
};

// A rejected argument: the message names it ("argument \"path\" must be a string").
struct ArgumentError {
  std::string message;
  std::string argument;
};

// The tools as tools/list shows them; `withOutputSchema` is false for
// protocol versions that know no outputSchema.
output::Value toolList(bool withOutputSchema);

// Whether a tool of that name exists.
bool knownTool(const std::string& name);

// Checks `arguments` against the tool's input schema (types, ranges,
// required and unknown arguments, `confirm: true`) and builds its command
// line. The tool must exist.
std::expected<ToolCommand, ArgumentError> toolCommand(const std::string& name,
                                                      const nlohmann::json& arguments);

}  // namespace quillo::mcp
