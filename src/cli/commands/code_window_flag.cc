/*
 * Registers --code-window and picks the setting: flag first, then front matter, then
 * configuration.
 */
#include "cli/commands/code_window_flag.h"

namespace quillo::cli {

void addCodeWindowFlag(FlagSet& flags) {
  flags.addBool("code-window", 0, false,
                "代码块上方加窗口栏（三个圆点与语言名；--code-window=false 关闭主题自带的窗口栏）");
}

std::optional<bool> codeWindowChoice(const Command& cmd, const std::optional<bool>& fromMeta,
                                     const std::optional<bool>& fromConfig) {
  // The flag's default false never counts; only an explicitly given flag wins.
  if (const Flag* flag = cmd.flags().lookup("code-window"); flag != nullptr && flag->changed) {
    return flag->boolValue;
  }
  return fromMeta ? fromMeta : fromConfig;
}

}  // namespace quillo::cli
