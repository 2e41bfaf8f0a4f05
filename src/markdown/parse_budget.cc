#include "markdown/parse_budget.h"

#include <algorithm>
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
// Every row of a table is padded to the header's width, so a wide header over
// many short rows makes cells the text does not hold, each of which then goes
// through every later stage. Cells the text holds cost no more than the text
// itself; only the added ones are counted, and this many take about a second.
constexpr uint64_t kPaddedCellBudget = 50000;

bool isBlankLine(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

// The cells of a table row: one more than its unescaped pipes, less one for
// a pipe at either end of the line.
uint64_t cellCount(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r");
  size_t last = line.find_last_not_of(" \t\r");
  if (first == std::string_view::npos) return 0;
  line = line.substr(first, last - first + 1);
  uint64_t pipes = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++pipes;
    }
  }
  uint64_t ends = (line.front() == '|' ? 1 : 0) + (line.size() > 1 && line.back() == '|' ? 1 : 0);
  return pipes + 1 > ends ? pipes + 1 - ends : 1;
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
  return dash && pipes > 0 ? cellCount(line) : 0;
}

// Follows fenced code blocks line by line, as the parser opens and closes
// them at the top level: a run of three or more backticks or tildes indented
// by at most three spaces, closed by a run of the same character at least as
// long with nothing after it but blanks. The parser reads no inline syntax and
// no table in them. Fences inside block quotes or list items are not seen, so
// their lines count as text, which errs on the safe side.
class FenceTracker {
 public:
  // Whether `line` belongs to a fenced code block (its fence lines included).
  bool inCode(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
    if (indent > 3) return open_ > 0;
    std::string_view rest = line.substr(indent);
    char c = rest.empty() ? 0 : rest[0];
    size_t run = 0;
    while (run < rest.size() && rest[run] == c) ++run;
    const bool fence = (c == '`' || c == '~') && run >= 3;
    if (open_ > 0) {
      if (fence && c == fenceChar_ && run >= open_ && isBlankLine(rest.substr(run))) open_ = 0;
      return true;
    }
    if (!fence || (c == '`' && rest.substr(run).find('`') != std::string_view::npos)) {
      return false;
    }
    open_ = run;
    fenceChar_ = c;
    return true;
  }

 private:
  size_t open_ = 0;  // length of the open fence, 0 outside one
  char fenceChar_ = 0;
};

// Calls `visit` with each line of `text`, without its line feed; walked in
// place, since a pre-scan must cost no memory of its own.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Each marker costs a whole conversion up to 400 bytes at its peak (a flood
// of "*a_" or "[a](", where every one stays a node of its own). Articles
// dense with markup that pairs up, a megabyte of bold or inline code, stay
// well below this; floods of ten megabytes used to take gigabytes and end
// the process without an answer.
constexpr uint64_t kMaxMarkers = 1500000;

bool isMarker(char c) {
  switch (c) {
    case '[':
    case ']':
    case '*':
    case '_':
    case '~':
    case '`':
    case '!':
    case '<':
    case '&':
    case '\\':
      return true;
    default:
      return false;
  }
}

}  // namespace

const base::Error ErrTooMuchMarkup = base::newError("too much inline markup");

std::expected<void, base::Error> checkMarkupMemory(std::string_view markdown) {
  uint64_t markers = 0;
  FenceTracker fences;
  forEachLine(markdown, [&](std::string_view line) {
    if (fences.inCode(line)) return;
    for (char c : line) markers += isMarker(c) ? 1 : 0;
  });
  if (markers <= kMaxMarkers) return {};
  return std::unexpected(base::withCause(
      base::format("the article has %llu markup characters outside code blocks "
                   "(brackets, emphasis, code, escapes, entities); at most %llu fit in memory",
                   static_cast<unsigned long long>(markers),
                   static_cast<unsigned long long>(kMaxMarkers)),
      ErrTooMuchMarkup));
}

std::optional<std::string> costlyConstruct(std::string_view markdown) {
  std::vector<bool> brackets;  // the parser's bracket stack: true for "!["
  uint64_t imageOpeners = 0, bracketWalk = 0;
  uint64_t openInstructions = 0, instructionScan = 0;
  uint64_t tableColumns = 0, paddedCells = 0;
  FenceTracker fences;

  // What one line costs, given what the lines before it left open.
  auto scan = [&](std::string_view line) -> std::optional<std::string> {
    if (fences.inCode(line)) {
      brackets.clear();
      imageOpeners = openInstructions = tableColumns = 0;
      return std::nullopt;
    }

    // A blank line ends every paragraph, and with it the parser's bracket
    // stack and its search for a terminator.
    if (isBlankLine(line)) {
      brackets.clear();
      imageOpeners = openInstructions = tableColumns = 0;
      return std::nullopt;
    }
    if (tableColumns > 0) {
      paddedCells += tableColumns - std::min(tableColumns, cellCount(line));
    } else {
      tableColumns = delimiterColumns(line);
    }
    if (paddedCells > kPaddedCellBudget) {
      return base::format("table rows missing more than %llu cells",
                          static_cast<unsigned long long>(kPaddedCellBudget));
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
    return std::nullopt;
  };
  std::optional<std::string> refusal;
  forEachLine(markdown, [&](std::string_view line) {
    if (!refusal) refusal = scan(line);
  });
  return refusal;
}

}  // namespace quillo::markdown
