/*
 * Gathers what the theme-taking commands share: completion of theme names, the catalogue over
 * app::themeOverrideDirs, the configured default name, and the sorting of failures into envelope
 * errors. articleMistake picks out failures that the article or the chosen theme caused and makes
 * them INVALID_INPUT. For an unknown theme it adds the available names, and for failed drawings it
 * adds per-line problems. conversionError, and mapWeChatError in the draft command, ask it first
 * before falling back on their own codes.
 */
#include "cli/commands/theme_choice.h"

#include "convert/drawing_error.h"
#include "markdown/parse_budget.h"
#include "markdown/renderer.h"
#include "output/codes.h"
#include "theme/embedded_themes.h"

namespace quillo::cli {
// Override files are listed by the shell, so themes added after the script
// was generated complete too.
ValueCompletion themeNameCompletion() {
  // The fixed words are only the embedded themes; override themes come from the shell listing
  // .yaml files in the two directories.
  ValueCompletion c;
  for (const theme::EmbeddedFile& f : theme::embeddedThemeFiles()) c.words.emplace_back(f.name);
  c.fileDirs = {"~/.quillo/themes", ".quillo/themes"};
  c.fileSuffix = ".yaml";
  return c;
}

theme::ThemeManager themeCatalogue() { return theme::NewThemeManager(app::themeOverrideDirs()); }

std::string defaultThemeName(const app::Container& container) {
  const std::string& name = container.Config.WeChat.DefaultTheme;
  return name.empty() ? "default" : name;
}

output::AppError themeNotFoundError(const base::Error& err) {
  output::Array names;
  // Builds a fresh catalogue, so the names listed include override files present at the time of
  // the failure.
  for (std::string& name : themeCatalogue().List()) names.emplace_back(std::move(name));
  return output::New(output::kInvalidInput, err.text())
      .WithDetails(output::Map{{"available", std::move(names)}});
}

// Every formula or diagram that failed, by line, in the details.
output::AppError drawingFailure(const convert::DrawingError& err) {
  output::Array pieces;
  for (const convert::DrawingProblem& problem : err.Problems()) {
    pieces.push_back(output::Record{{"line", static_cast<int64_t>(problem.line)},
                                    {"source", problem.source},
                                    {"message", problem.message}});
  }
  output::Map details;
  // Problems go under the key err.Kind(), so each kind of drawing is reported under its own name,
  // with lines as int64.
  details[err.Kind()] = std::move(pieces);
  return output::New(output::kInvalidInput, err.text()).WithDetails(std::move(details));
}

std::optional<output::AppError> articleMistake(const base::Error& err) {
  // The order matters: a missing theme is checked first so that it gets its list of names, and
  // drawing errors come before the plain INVALID_INPUT cases.
  if (err.is(theme::ErrThemeNotFound)) return themeNotFoundError(err);
  if (const auto* drawing = err.find<convert::DrawingError>()) return drawingFailure(*drawing);
  if (err.is(theme::ErrInvalidThemeName) || err.is(markdown::ErrUndefinedFootnote) ||
      err.is(markdown::ErrTooMuchMarkup)) {
    return output::New(output::kInvalidInput, err.text());
  }
  return std::nullopt;
}

output::AppError conversionError(const base::Error& err) {
  if (auto mistake = articleMistake(err)) return *mistake;
  // Any other failure keeps its text and becomes MARKDOWN_CONVERT_ERROR.
  return output::Wrap(err, output::kMarkdownConvertError);
}

void addThemeFlag(Command& cmd, std::string usage) {
  Flag& flag = cmd.flags().addString("theme", 't', "", std::move(usage));
  flag.completion = themeNameCompletion();
}

}  // namespace quillo::cli
