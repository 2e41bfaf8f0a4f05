/*
 * `quillo version` takes no words and answers with app::version::Get() as the envelope's data; a
 * failed write becomes INTERNAL_ERROR.
 */
#include "app/version.h"

#include "app/container.h"
#include "cli/commands/commands.h"
#include "output/app_error.h"
#include "output/codes.h"

namespace quillo::cli {

std::unique_ptr<Command> newVersionCmd() {
  auto cmd = std::make_unique<Command>("version", "输出版本信息（JSON）");
  cmd->setArgs(NoArgs());
  cmd->setRun([](Command&, const std::vector<std::string>&) -> Result {
    auto written = app::current()->Output->Success(app::version::toValue(app::version::Get()));
    if (!written) return std::unexpected(output::Wrap(written.error(), output::kInternalError));
    return {};
  });
  return cmd;
}

}  // namespace quillo::cli
