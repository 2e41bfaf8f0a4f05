/*
 * Turns each article conversion switch into a command flag, then reads those flags back, with
 * --theme and --title, into article::Choices for article::readArticle. readArticleInput skips any
 * switch whose flag the command never registered, so switches omitted at registration stay unset.
 * Nonblank trimmed front matter title and digest replace the converter's values on a result.
 */
#include "cli/commands/article_input.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "cli/commands/node_value.h"

namespace quillo::cli {

void addArticleSwitchFlags(FlagSet& flags, std::initializer_list<std::string_view> omit) {
  for (const article::Switch& s : article::switches()) {
    // An omitted switch gets no flag, and readArticleInput later finds none through lookup.
    if (std::find(omit.begin(), omit.end(), s.Key) != omit.end()) continue;
    if (s.Kind == article::SwitchKind::kText) {
      flags.addString(article::flagName(s), 0, "", std::string(s.Help));
    } else {
      flags.addBool(article::flagName(s), 0, false, std::string(s.Help));
    }
  }
}

std::expected<article::Article, output::AppError> readArticleInput(
    const Command& cmd, std::string_view markdown, const app::Container& container) {
  article::Choices choices;
  if (cmd.flags().lookup("theme") != nullptr) choices.Theme = cmd.getString("theme");
  if (cmd.flags().lookup("title") != nullptr) choices.Title = cmd.getString("title");
  for (const article::Switch& s : article::switches()) {
    const std::string flag = article::flagName(s);
    if (cmd.flags().lookup(flag) == nullptr) continue;
    if (s.Kind == article::SwitchKind::kText) {
      // An empty text flag sets nothing, so the switch keeps its default.
      if (!cmd.getString(flag).empty()) choices.Switches[std::string(s.Key)] = cmd.getString(flag);
    } else if (s.Kind == article::SwitchKind::kEitherWay) {
      // Only a flag given on the command line counts, so --flag=false can turn off a default and
      // an absent flag leaves the choice unset.
      if (cmd.changed(flag)) choices.Switches[std::string(s.Key)] = cmd.getBool(flag);
    } else if (cmd.getBool(flag)) {
      // A --no-* flag turns its stage off; any other asks for its extra.
      choices.Switches[std::string(s.Key)] = s.Kind == article::SwitchKind::kOffByDefault;
    }
  }
  return article::readArticle(markdown, choices, container.Config);
}

void applyFrontMatterText(const article::Article& article, convert::ConvertResult& result) {
  if (!base::trimSpace(article.Title).empty()) {
    result.Title = std::string(base::trimSpace(article.Title));
  }
  const auto& digest = article.Meta.Digest;
  if (digest && !base::trimSpace(*digest).empty()) {
    result.Digest = std::string(base::trimSpace(*digest));
  }
}

output::Value frontMatterValue(const markdown::FrontMatter& meta) { return nodeToValue(meta.All); }

}  // namespace quillo::cli
