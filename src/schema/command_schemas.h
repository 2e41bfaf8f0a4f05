// The JSON Schema of the `data` of every command's success envelope. The
// same schemas are what `quillo schema` prints and what the MCP tools
// declare as their outputSchema, so an agent can check an answer before it
// relies on it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::schema {

struct CommandSchema {
  std::string command;          // the command path below quillo: "wechat draft create"
  nlohmann::ordered_json data;  // the schema of its envelope's `data`
};

// Every command that answers with an envelope, in the order of the command
// tree.
const std::vector<CommandSchema>& commandSchemas();

// The schema of one command, or nullptr for a path that names none.
const CommandSchema* findCommandSchema(std::string_view command);

}  // namespace quillo::schema
