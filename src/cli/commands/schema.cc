// `quillo schema [COMMAND]`: the JSON Schema of the `data` of every
// command's envelope, or of one; the MCP tools declare the same schemas.
#include <string>

#include "app/container.h"
#include "cli/commands/commands.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "schema/command_schemas.h"
#include "schema/json_value.h"

namespace quillo::cli {
namespace {

// Joins the words with single spaces into one command name, so {"wechat", "draft", "create"}
// becomes "wechat draft create" before findCommandSchema looks it up. With no words at all, every
// schema is returned, keyed by its command name under "schemas".
Result runSchema(Command&, const std::vector<std::string>& args) {
  std::string command;
  for (const std::string& word : args) command += (command.empty() ? "" : " ") + word;
  output::Map data;
  if (args.empty()) {
    output::Map all;
    for (const schema::CommandSchema& s : schema::commandSchemas()) {
      all[s.command] = schema::jsonToValue(s.data);
    }
    data["schemas"] = std::move(all);
  } else {
    const schema::CommandSchema* found = schema::findCommandSchema(command);
    // An unknown name is INVALID_INPUT, and every command that has a schema is listed under
    // "available" so the caller can pick one without another run.
    if (found == nullptr) {
      output::Array names;
      for (const schema::CommandSchema& s : schema::commandSchemas()) names.emplace_back(s.command);
      return std::unexpected(output::New(output::kInvalidInput,
                                         "no command \"" + command + "\" answers with an envelope")
                                 .WithDetails(output::Map{{"available", std::move(names)}}));
    }
    data["command"] = found->command;
    data["schema"] = schema::jsonToValue(found->data);
  }
  // The envelope is written only after the lookup has succeeded; a failed write becomes
  // INTERNAL_ERROR.
  auto written = app::current()->Output->Success(std::move(data));
  if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
  return {};
}

}  // namespace

std::unique_ptr<Command> newSchemaCmd() {
  auto cmd = std::make_unique<Command>(
      "schema [COMMAND]", "输出各命令 JSON 结果中 data 的 JSON Schema",
      "输出每个命令成功时 envelope 中 data 的 JSON Schema；给出命令（如 wechat draft create）"
      "时只输出该命令的。\nquillo mcp 的各工具以同样的 Schema 作为 outputSchema。");
  // ArbitraryArgs, because one command name can span several words.
  cmd->setArgs(ArbitraryArgs());
  cmd->setRun(runSchema);
  return cmd;
}

}  // namespace quillo::cli
