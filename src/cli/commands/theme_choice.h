// What the commands that take a theme share: the catalogue they list and
// search, the default name, and the "theme not found" failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/container.h"
#include "base/error.h"
#include "cli/command.h"
#include "output/app_error.h"
#include "theme/theme.h"

namespace quillo::cli {

// The catalogue over the same override directories the converter uses.
theme::ThemeManager themeCatalogue();

// The configured default theme name ("default" when none is configured).
std::string defaultThemeName(const app::Container& container);

// INVALID_INPUT with the error's text and, in its details, the names `-t`
// accepts ("available"), so a caller can pick one without another run.
output::AppError themeNotFoundError(const base::Error& err);

// INVALID_INPUT for a failure that the article or the caller's choice of
// theme caused (an unknown or malformed theme name, a footnote without its
// text, markup that would not fit in memory); nothing for other failures.
std::optional<output::AppError> articleMistake(const base::Error& err);

// The envelope error for a failed conversion: an unknown theme (with the
// names to choose from) and a writer's mistake in the article, such as a
// footnote without its text, are invalid input; anything else is a
// conversion error.
output::AppError conversionError(const base::Error& err);

// Theme names for completion: the built-in ones, and the override files a
// shell finds when completing.
ValueCompletion themeNameCompletion();

// Adds `--theme`/`-t` with `usage`, completing to theme names.
void addThemeFlag(Command& cmd, std::string usage);

}  // namespace quillo::cli
