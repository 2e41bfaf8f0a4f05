// A linear pre-scan of the Markdown source for constructs on which the
// Markdown parser we link spends time growing with the square of their
// count. A document over a budget is refused before parsing, so a hostile
// input costs milliseconds instead of minutes. The budgets sit far above
// anything an ordinary article holds.
//
// What a document over a Markdown budget gets, decided once for all of them:
// where the cost comes from one extension, the extension is switched off and
// the article keeps all of its text, so it converts with a warning; where it
// comes from core CommonMark, which cannot be switched off, it is refused.
//
//   budget                                   where              over it
//   image openers before closed links        parse_budget.cc    refused
//   unterminated "<?" (raw HTML)             parse_budget.cc    refused
//   table rows padded to a wide header       parse_budget.cc    refused (see below)
//   pipes per table row                      renderer.cc        tables off, warning
//   "www." per host-name run                 renderer.cc        autolinks off, warning
//   "@" per line                             renderer.cc        autolinks off, warning
//   direct tree: size, depth, attributes     tree_writer.h      the HTML parser builds
//                                                               the tree, same result
//
// Padded rows come from the table extension too, and switching tables off
// would remove their cost; they stay a refusal until the conversion has a
// warning that names that cause, since the one for tables speaks of wide rows.
// A warning is the name in `skippedExtensions`, which the conversion turns
// into its text.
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
