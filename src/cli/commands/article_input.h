// The commands' side of the article's way in (article/article_input.h): the
// switch flags every converting command registers, and their values handed
// over as the caller's choices.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/container.h"
#include "article/article_input.h"
#include "cli/command.h"
#include "convert/converter.h"
#include "output/app_error.h"
#include "output/value.h"

namespace quillo::cli {

// Registers a flag for every conversion switch but those whose keys `omit`
// names.
void addArticleSwitchFlags(FlagSet& flags, std::initializer_list<std::string_view> omit = {});

// The article with the command's choices: --theme, --title (when the
// command has it) and the switch flags it registered.
std::expected<article::Article, output::AppError> readArticleInput(const Command& cmd,
                                                                   std::string_view markdown,
                                                                   const app::Container& container);

// The title and digest a result reports: the front matter's when it gives
// them, else the converter's.
void applyFrontMatterText(const article::Article& article, convert::ConvertResult& result);

// Every key the front matter held, unknown ones included, for `data.meta`.
output::Value frontMatterValue(const markdown::FrontMatter& meta);

}  // namespace quillo::cli
