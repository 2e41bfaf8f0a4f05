/*
 * Builds the init command, which creates a user-level configuration file, or a project-level one
 * with --local, and reports the path, whether a file was made and the list of created files.
 */
#include "app/container.h"
#include "cli/commands/commands.h"
#include "config/file_writer.h"
#include "config/paths.h"
#include "output/app_error.h"
#include "output/codes.h"

namespace quillo::cli {

namespace {

constexpr char kInitLong[] =
    "创建配置文件。\n\n"
    "默认创建用户级配置：~/.quillo/config.yaml\n"
    "使用 --local 创建项目级配置：./.quillo/config.yaml";

// Works without the loaded configuration, so a broken file can be replaced
// with `init --force`.
Result runInit(Command& cmd, const std::vector<std::string>&) {
  auto path = config::resolveInitPath(cmd.getBool("local"));
  if (!path) return std::unexpected(output::Wrap(path.error(), output::kConfigError));
  // A false result is reported as an existing file left in place, with a note pointing to --force.
  auto created = config::CreateFile(*path, cmd.getBool("force"));
  if (!created) return std::unexpected(output::Wrap(created.error(), output::kConfigError));

  output::Map data{{"path", *path}, {"created", *created}};
  // created_files appears in both cases, empty when nothing was written, so the envelope keeps one
  // shape.
  if (*created) {
    data["created_files"] = output::Array{*path};
  } else {
    data["created_files"] = output::Array{};
    data["note"] = "config file already exists; use --force to overwrite";
  }
  return app::current()->Output->Success(data);
}

}  // namespace

std::unique_ptr<Command> newInitCmd() {
  auto cmd = std::make_unique<Command>("init", "初始化配置文件（默认用户级 ~/.quillo/config.yaml）",
                                       kInitLong);
  cmd->setArgs(NoArgs());
  cmd->flags().addBool("local", 0, false, "创建项目级配置 ./.quillo/config.yaml");
  cmd->flags().addBool("force", 0, false, "若已存在则覆盖");
  cmd->setRun(runInit);
  return cmd;
}

}  // namespace quillo::cli
