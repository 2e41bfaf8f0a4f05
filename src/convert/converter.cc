#include "convert/converter.h"

#include <map>
#include <utility>

#include "convert/conversion.h"
#include "convert/randomize.h"
#include "markdown/renderer.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

class Converter : public MarkdownConverter {
 public:
  explicit Converter(std::vector<std::string> themeOverrideDirs)
      : themes_(std::move(themeOverrideDirs)) {}

  std::expected<ConvertResult, base::Error> Convert(const ConvertInput& input) const override {
    auto theme = load(input.ThemeName);
    if (!theme) return std::unexpected(theme.error());
    return convertArticle(md_, **theme, input, processRandom());
  }

 private:
  // A run that converts several articles with one theme reads its file and
  // parses its stylesheet once. A theme that fails to load is not kept.
  std::expected<const LoadedTheme*, base::Error> load(const std::string& name) const {
    if (auto held = loaded_.find(name); held != loaded_.end()) return &held->second;
    auto theme = themes_.Load(name);
    if (!theme) return std::unexpected(theme.error());
    return &loaded_.emplace(name, loadTheme(std::move(*theme))).first->second;
  }

  theme::ThemeManager themes_;
  markdown::Renderer md_;
  mutable std::map<std::string, LoadedTheme, std::less<>> loaded_;
};

}  // namespace

std::unique_ptr<MarkdownConverter> NewConverter(std::vector<std::string> themeOverrideDirs) {
  return std::make_unique<Converter>(std::move(themeOverrideDirs));
}

}  // namespace quillo::convert
