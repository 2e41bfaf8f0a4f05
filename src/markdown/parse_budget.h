// A linear pre-scan of the Markdown source for constructs on which the
// Markdown parser spends time growing with the square of their count: an
// article over a budget is refused before parsing, in milliseconds. Where
// each budget lives and what an article over it gets: docs/parse-budgets.md.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::markdown {

// The kind of the error for an article whose inline markup would not fit in
// memory (see checkMarkupMemory).
extern const base::Error ErrTooMuchMarkup;

// Every bracket, emphasis, code, escape or entity marker can become a node
// of its own in the parser and in the tree after it, a few hundred bytes
// each, so ten megabytes of "[" would take gigabytes and end the process
// without an answer. Fails with ErrTooMuchMarkup when the article holds more
// than 1.5 million markers outside fenced code, far more than real articles
// hold.
std::expected<void, base::Error> checkMarkupMemory(std::string_view markdown);

// Absent when the source may be parsed; otherwise what exceeds the budget, as
// a sentence fragment for the error text.
std::optional<std::string> costlyConstruct(std::string_view markdown);

}  // namespace quillo::markdown
