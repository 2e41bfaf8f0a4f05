#include "markdown/parse_budget.h"

#include <cstdint>
#include <vector>

#include "base/error.h"

namespace quillo::markdown {
namespace {

// Every "[" and "![" goes onto the parser's bracket stack, and each "]" takes
// the top one off. When what it takes off is a link opener, the parser walks
// the stack below it for earlier link openers, past every image opener still
// there, so unclosed image openers cost (their count x links closed after
// them). 2^24 steps take well under a second.
constexpr uint64_t kBracketWalkBudget = uint64_t{1} << 24;
// An unterminated "<?" makes the parser scan to the end of its block for
// "?>", once for every opener: (openers x distance) byte comparisons.
constexpr uint64_t kInstructionScanBudget = uint64_t{1} << 28;
// Every row of a table is padded to the header's width, and every cell goes
// through each later stage; this many cells take about a second in all.
constexpr uint64_t kTableCellBudget = 50000;

bool isBlankLine(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

// A table's delimiter row: only "|", "-", ":" and blanks, with at least one
// "-" and one "|". Returns the number of columns it declares, else 0.
uint64_t delimiterColumns(std::string_view line) {
  uint64_t pipes = 0;
  bool dash = false;
  for (char c : line) {
    if (c == '|') {
      ++pipes;
    } else if (c == '-') {
      dash = true;
    } else if (c != ':' && c != ' ' && c != '\t' && c != '\r') {
      return 0;
    }
  }
  return dash && pipes > 0 ? pipes + 1 : 0;
}

}  // namespace

std::optional<std::string> costlyConstruct(std::string_view markdown) {
  std::vector<bool> brackets;  // the parser's bracket stack: true for "!["
  uint64_t imageOpeners = 0, bracketWalk = 0;
  uint64_t openInstructions = 0, instructionScan = 0;
  uint64_t tableColumns = 0, tableCells = 0;

  size_t pos = 0;
  while (pos < markdown.size()) {
    size_t end = markdown.find('\n', pos);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(pos, end - pos);
    pos = end + 1;

    // A blank line ends every paragraph, and with it the parser's bracket
    // stack and its search for a terminator.
    if (isBlankLine(line)) {
      brackets.clear();
      imageOpeners = openInstructions = tableColumns = 0;
      continue;
    }
    if (tableColumns > 0) {
      tableCells += tableColumns;
    } else if (uint64_t columns = delimiterColumns(line); columns > 0) {
      tableColumns = columns;
      tableCells += 2 * columns;  // the header row and this one
    }
    if (tableCells > kTableCellBudget) {
      return base::format("tables with more than %llu cells",
                          static_cast<unsigned long long>(kTableCellBudget));
    }

    for (size_t i = 0; i < line.size(); ++i) {
      instructionScan += openInstructions;
      const char c = line[i];
      if (c == '\\') {
        ++i;  // an escaped bracket opens and closes nothing
      } else if (c == '[' || (c == '!' && i + 1 < line.size() && line[i + 1] == '[')) {
        const bool image = c == '!';
        brackets.push_back(image);
        if (image) {
          ++imageOpeners;
          ++i;
        }
      } else if (c == ']' && !brackets.empty()) {
        const bool image = brackets.back();
        brackets.pop_back();
        if (image) {
          --imageOpeners;
        } else {
          bracketWalk += imageOpeners;
        }
      } else if (c == '<' && i + 1 < line.size() && line[i + 1] == '?') {
        ++openInstructions;
      } else if (c == '?' && i + 1 < line.size() && line[i + 1] == '>') {
        openInstructions = 0;
      }
    }
    instructionScan += openInstructions;  // the line feed
    if (bracketWalk > kBracketWalkBudget) {
      return std::string("too many image openers \"![\" and closing brackets in one paragraph");
    }
    if (instructionScan > kInstructionScanBudget) {
      return std::string("too many unterminated \"<?\" in one paragraph");
    }
  }
  return std::nullopt;
}

}  // namespace quillo::markdown
