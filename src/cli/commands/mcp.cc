// `quillo mcp`: an MCP server on standard input and output. Each tool runs
// the command it names through this same command tree, so a tool answers
// exactly what the command's envelope would hold, with the same
// configuration, credentials and caches.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "app/container.h"
#include "app/version.h"
#include "base/descriptor.h"
#include "base/file.h"
#include "cli/commands/commands.h"
#include "cli/commands/root.h"
#include "mcp/server.h"
#include "mcp/tool_container.h"
#include "output/codes.h"

namespace quillo::cli {
namespace {

// Takes the one envelope a command answers with, instead of printing it.
class CapturingWriter : public output::OutputWriter {
 public:
  explicit CapturingWriter(std::optional<output::Value>& data) : data_(data) {}
  std::expected<void, base::Error> Success(const output::Value& data) override {
    data_ = data;
    return {};
  }
  // Handlers return their failures; the run below reports them.
  std::expected<void, base::Error> Error(const output::AppError&) override { return {}; }

 private:
  std::optional<output::Value>& data_;
};

// The global flags `quillo mcp` was started with, passed on to every tool.
struct GlobalFlags {
  std::string config;
  bool quiet = false;
  bool verbose = false;
};

// The command's standard input: the text a tool hands it, never the
// protocol stream.
std::expected<int, base::Error> inputHolding(const std::string& text) {
  int fd = memfd_create("quillo-mcp-input", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(base::systemError("create tool input", errno));
  if (auto written = base::writeAll(fd, text); !written || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return std::unexpected(base::newError("write tool input"));
  }
  return fd;
}

mcp::CommandOutcome runTool(const GlobalFlags& global, const mcp::ToolCommand& tool,
                            mcp::CallContext& call) {
  auto in = inputHolding(tool.stdinText);
  if (!in) return {std::nullopt, output::Wrap(in.error(), output::kInternalError)};
  std::optional<output::Value> data;
  std::unique_ptr<Command> root = NewRootCmd();
  root->setIn(*in);
  // Nothing a command prints may reach the protocol stream.
  root->setOut(2);
  root->setErr(2);
  root->setPersistentPreRun([&](Command& cmd, const std::vector<std::string>&) -> Result {
    auto c = app::New(cmd.getString("config"), false, cmd.getBool("quiet"), cmd.getBool("verbose"),
                      2, 2);
    c->Output = std::make_unique<CapturingWriter>(data);
    mcp::instrumentContainer(*c, call);
    app::setCurrent(std::move(c));
    return {};
  });

  std::vector<std::string> args = tool.args;
  std::vector<std::string> flags;
  if (!global.config.empty()) flags.push_back("--config=" + global.config);
  if (global.quiet) flags.emplace_back("--quiet");
  if (global.verbose) flags.emplace_back("--verbose");
  // Before "--": after it every word is positional.
  auto at = std::find(args.begin(), args.end(), std::string("--"));
  args.insert(at, flags.begin(), flags.end());

  Result result = root->execute(args);
  app::setCurrent(nullptr);
  close(*in);
  if (!result) return {std::nullopt, output::Wrap(result.error(), output::kInvalidInput)};
  if (!data) {
    return {std::nullopt, output::New(output::kInternalError, "the command gave no answer")};
  }
  return {std::move(data), {}};
}

Result runMcp(Command& cmd, const std::vector<std::string>&) {
  GlobalFlags global{cmd.getString("config"), cmd.getBool("quiet"), cmd.getBool("verbose")};
  std::shared_ptr<app::logging::Logger> logger = app::current()->Logger;
  mcp::ServerOptions options;
  options.version = app::version::Get().Version;
  options.log = [logger](std::string_view message) { logger->info(message); };
  options.warn = [logger](std::string_view message) { logger->warn(message); };
  // By value: a call still blocked when the input ends outlives this frame.
  mcp::CommandRunner runner = [global](const mcp::ToolCommand& tool, mcp::CallContext& call) {
    return runTool(global, tool, call);
  };
  if (size_t blocked = mcp::serve(cmd.inFd(), cmd.outFd(), runner, options); blocked > 0) {
    logger->info("input ended; " + std::to_string(blocked) +
                 " cancelled tool calls are still blocked and end with the process");
    // Those threads wait where no stop reaches them (a lock held by another
    // process, say): only ending the process ends them, and running the
    // exit handlers under their feet is not safe. Every answer already went
    // out whole, unbuffered.
    std::_Exit(0);
  }
  return {};
}

}  // namespace

std::unique_ptr<Command> newMcpCmd() {
  auto cmd = std::make_unique<Command>(
      "mcp", "以 MCP 服务器运行（stdio），供 Agent 调用转换、草稿与发布工具",
      "在标准输入输出上运行 Model Context Protocol 服务器（JSON-RPC 2.0，每行一条消息），\n"
      "直到标准输入关闭。每个工具与对应命令使用同一实现、同一配置与凭据，\n"
      "结果即该命令 envelope 中的 data（结构见 quillo schema）。日志只写到 stderr。");
  cmd->setArgs(NoArgs());
  cmd->setRun(runMcp);
  return cmd;
}

}  // namespace quillo::cli
