// The window bar switch of code blocks, in one place for every command that
// converts an article (convert, preview, draft create and update): the flag,
// and how flag, front matter and configuration pick the setting.
#pragma once

#include <optional>

#include "cli/command.h"
#include "cli/flags.h"

namespace quillo::cli {

// --code-window (--code-window=false turns a theme's bar off).
void addCodeWindowFlag(FlagSet& flags);

// The flag when given, else the front matter's `code_window`, else the
// configuration's `wechat.code_window`; unset: the theme's `code_window`.
std::optional<bool> codeWindowChoice(const Command& cmd, const std::optional<bool>& fromMeta,
                                     const std::optional<bool>& fromConfig);

}  // namespace quillo::cli
