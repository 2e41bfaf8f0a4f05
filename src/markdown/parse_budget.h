// A linear pre-scan of the Markdown source for constructs on which the
// Markdown parser we link spends time growing with the square of their
// count. A document over a budget is refused before parsing, so a hostile
// input costs milliseconds instead of minutes. The budgets sit far above
// anything an ordinary article holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::markdown {

// Absent when the source may be parsed; otherwise what exceeds the budget, as
// a sentence fragment for the error text.
std::optional<std::string> costlyConstruct(std::string_view markdown);

}  // namespace quillo::markdown
