/*
 * Turns raw article text into everything a conversion needs. The front matter is split off first.
 * The theme and title are then picked by precedence, and every switch in the table is resolved
 * through switchValue and stored into the convert options by its own Apply. Every failure comes
 * back as INVALID_INPUT; front matter failures carry their position through frontMatterFailure.
 */
#include "article/article_input.h"

#include <utility>

#include "base/utf8.h"
#include "output/codes.h"

namespace quillo::article {
namespace {

// The value a switch takes for this article, by the order of the sources;
// absent for a switch whose default is the theme's.
std::expected<std::optional<SwitchValue>, base::Error> switchValue(
    const Switch& s, const Choices& choices, const markdown::FrontMatter& meta,
    const config::Config& config) {
  const bool text = s.Kind == SwitchKind::kText;
  // The front matter is read first so that a key of the wrong type is
  // reported even when a flag overrides it.
  std::optional<SwitchValue> written;
  if (text) {
    auto value = meta.text(frontMatterKey(s));
    if (!value) return std::unexpected(value.error());
    if (*value) written = std::move(**value);
  } else {
    auto value = meta.flag(frontMatterKey(s));
    if (!value) return std::unexpected(value.error());
    if (*value) written = **value;
  }
  if (auto chosen = choices.Switches.find(s.Key); chosen != choices.Switches.end()) {
    return chosen->second;
  }
  if (written) return *written;
  // A configuration getter that yields no value falls through to the built-in default below.
  if (s.Configured != nullptr) {
    if (auto configured = s.Configured(config)) return *configured;
  }
  // With nothing chosen, written or configured, a text switch gets empty text and an either-way
  // switch stays unset so the theme decides. A bool switch is on only when its kind is
  // kOnByDefault.
  if (text) return std::string();
  if (s.Kind == SwitchKind::kEitherWay) return std::nullopt;
  return s.Kind == SwitchKind::kOnByDefault;
}

}  // namespace

std::expected<Article, output::AppError> readArticle(std::string_view text, const Choices& choices,
                                                     const config::Config& config) {
  auto split = markdown::splitFrontMatter(text);
  if (!split) return std::unexpected(frontMatterFailure(split.error()));

  Article article;
  article.Meta = std::move(split->Meta);
  article.HasFrontMatter = split->HasFrontMatter;
  convert::ConvertInput& input = article.Convert;
  input.Markdown = std::move(split->Body);
  input.FirstLine = split->BodyLine;

  // A non-empty choice wins even when it is only blanks; then a non-empty front matter theme; then
  // the configured default, which may itself be empty.
  input.ThemeName = choices.Theme;
  if (input.ThemeName.empty() && article.Meta.Theme) input.ThemeName = *article.Meta.Theme;
  if (input.ThemeName.empty()) input.ThemeName = config.WeChat.DefaultTheme;

  // Unlike the theme, the title is trimmed only for the emptiness test and stored as given. When
  // neither source has visible text, Title and TitleSource stay empty.
  if (!base::trimSpace(choices.Title).empty()) {
    article.Title = choices.Title;
    article.TitleSource = "flag";
  } else if (article.Meta.Title && !base::trimSpace(*article.Meta.Title).empty()) {
    article.Title = *article.Meta.Title;
    article.TitleSource = "front_matter";
  }

  // Switches are resolved in table order and the first failure ends the read, leaving later
  // switches unapplied. An unset value leaves its option untouched.
  for (const Switch& s : switches()) {
    auto value = switchValue(s, choices, article.Meta, config);
    if (!value) return std::unexpected(frontMatterFailure(value.error()));
    if (!*value) continue;
    if (auto applied = s.Apply(**value, input.Options); !applied) {
      return std::unexpected(output::New(output::kInvalidInput, applied.error()));
    }
  }
  return article;
}

output::AppError frontMatterFailure(const base::Error& err) {
  output::AppError failure = output::New(output::kInvalidInput, err.text());
  const auto* where = err.find<markdown::FrontMatterError>();
  // Without a FrontMatterError that has a positive line, the error carries no details; column and
  // key are added only when known.
  if (where == nullptr || where->Line() <= 0) return failure;
  output::Map details;
  details["line"] = static_cast<int64_t>(where->Line());
  if (where->Column() > 0) details["column"] = static_cast<int64_t>(where->Column());
  if (!where->Key().empty()) details["key"] = where->Key();
  return failure.WithDetails(std::move(details));
}

}  // namespace quillo::article
