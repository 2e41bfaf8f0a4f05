#include "cli/commands/theme_choice.h"

#include "markdown/parse_budget.h"
#include "markdown/renderer.h"
#include "output/codes.h"
#include "theme/embedded_themes.h"

namespace quillo::cli {
// Override files are listed by the shell, so themes added after the script
// was generated complete too.
ValueCompletion themeNameCompletion() {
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
  for (std::string& name : themeCatalogue().List()) names.emplace_back(std::move(name));
  return output::New(output::kInvalidInput, err.text())
      .WithDetails(output::Map{{"available", std::move(names)}});
}

std::optional<output::AppError> articleMistake(const base::Error& err) {
  if (err.is(theme::ErrThemeNotFound)) return themeNotFoundError(err);
  if (err.is(theme::ErrInvalidThemeName) || err.is(markdown::ErrUndefinedFootnote) ||
      err.is(markdown::ErrTooMuchMarkup)) {
    return output::New(output::kInvalidInput, err.text());
  }
  return std::nullopt;
}

output::AppError conversionError(const base::Error& err) {
  if (auto mistake = articleMistake(err)) return *mistake;
  return output::Wrap(err, output::kMarkdownConvertError);
}

void addThemeFlag(Command& cmd, std::string usage) {
  Flag& flag = cmd.flags().addString("theme", 't', "", std::move(usage));
  flag.completion = themeNameCompletion();
}

}  // namespace quillo::cli
