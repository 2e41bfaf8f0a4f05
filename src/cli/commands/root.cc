#include "cli/commands/root.h"

#include <csignal>

#include "app/container.h"
#include "cli/commands/commands.h"
#include "output/app_error.h"
#include "output/codes.h"
#include "output/writer.h"

namespace quillo::cli {

namespace {

constexpr char kRootShort[] = "quillo — 面向 Agent 的个人 CLI 工具箱";
constexpr char kRootLong[] =
    "quillo 是一个面向大语言模型 Agent、自动化脚本和开发者的本地 CLI 工具箱。\n\n"
    "第一期聚焦微信公众号能力：将 Markdown 转换为微信公众号兼容 HTML，并上传草稿。\n"
    "所有命令默认输出统一 JSON envelope，便于 Agent 稳定解析。";

// Builds the container of this run from the global flags. It never fails:
// configuration problems stay inside the container.
Result buildContainer(Command& cmd, const std::vector<std::string>&) {
  app::setCurrent(app::New(cmd.getString("config"), cmd.getBool("pretty"), cmd.getBool("quiet"),
                           cmd.getBool("verbose"), cmd.outFd(), cmd.errFd()));
  return {};
}

}  // namespace

Result runGroupHelp(Command& cmd, const std::vector<std::string>&) {
  cmd.setOut(cmd.errFd());
  // Help is not a result: a failed write of it does not fail the run.
  (void)cmd.printHelp();
  return {};
}

std::unique_ptr<Command> NewRootCmd() {
  auto root = std::make_unique<Command>("quillo", kRootShort, kRootLong);
  FlagSet& global = root->persistentFlags();
  global.addString("config", 0, "", "指定配置文件路径（覆盖默认搜索）");
  global.addBool("pretty", 0, false, "美化 JSON 输出");
  global.addBool("quiet", 0, false, "抑制非必要的 stderr 输出");
  global.addBool("no-color", 0, false, "禁用彩色输出（预留，第一期默认无颜色）");
  global.addString("trace-id", 0, "", "调用方追踪 ID，透传到日志便于排查");
  global.addBool("verbose", 'v', false, "输出 debug 级别日志到 stderr");

  // The root takes no words of its own: an unknown first word is found
  // before flags are parsed, and anything left after them ("", words after
  // "--") is reported the same way.
  root->setArgs(NoArgs());
  root->setRun(runGroupHelp);
  root->setPersistentPreRun(buildContainer);

  root->addCommand(newVersionCmd());
  root->addCommand(newInitCmd());
  root->addCommand(newConfigCmd());
  root->addCommand(newWeChatCmd());
  root->addCommand(newSchemaCmd());
  root->addCommand(newMcpCmd());
  return root;
}

int handleExecuteError(const base::Error& err, bool pretty) {
  // Its own writer: the container may not exist when the failure happened.
  auto writer = output::NewJSONWriter(1, pretty);
  (void)writer->Error(output::Wrap(err, output::kInvalidInput));
  return 1;
}

int Execute(int argc, char** argv) {
  // A reader that went away must surface as a failed write, not end the
  // process before it can report.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<Command> root = NewRootCmd();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Result result = root->execute(args);
  if (result) return 0;
  return handleExecuteError(result.error(), root->getBool("pretty"));
}

}  // namespace quillo::cli
