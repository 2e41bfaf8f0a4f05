// Unknown command words and the "Did you mean this?" suggestions.
#include <algorithm>
#include <numeric>

#include "base/ascii.h"
#include "cli/command.h"

namespace quillo::cli {

size_t editDistanceIgnoringCase(std::string_view a, std::string_view b) {
  // One row of the classic table; command names are short, typed words may
  // be long, so the row follows the shorter text.
  if (a.size() < b.size()) std::swap(a, b);
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t cost = base::toAsciiLower(a[i - 1]) == base::toAsciiLower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

namespace {

// Commands deeper down whose name is `word` (ignoring case), as the words
// that lead to them from `parent`: "convert" typed at the root is most
// likely "wechat convert".
void addNestedMatches(const Command& cmd, const std::string& path, std::string_view word,
                      std::vector<std::string>& out) {
  for (const auto& c : cmd.commands()) {
    if (c->hidden() || c->name() == "help") continue;
    std::string childPath = path + " " + c->name();
    if (editDistanceIgnoringCase(word, c->name()) == 0 && c->name().size() == word.size()) {
      out.push_back(childPath);
    }
    addNestedMatches(*c, childPath, word, out);
  }
}

}  // namespace

std::vector<std::string> suggestionsFor(const Command& parent, std::string_view word) {
  std::vector<std::string> out;
  if (word.empty()) return out;  // every name starts with nothing
  for (const auto& c : parent.commands()) {
    std::string name = c->name();
    if (c->hidden() || name == "help") continue;
    if (editDistanceIgnoringCase(word, name) <= 2 || base::startsWithIgnoreAsciiCase(name, word)) {
      out.push_back(std::move(name));
    }
  }
  for (const auto& c : parent.commands()) {
    if (!c->hidden() && c->name() != "help") addNestedMatches(*c, c->name(), word, out);
  }
  return out;
}

base::Error unknownCommandError(const Command& parent, std::string_view word, bool suggest) {
  std::string text =
      "unknown command " + base::quote(word) + " for " + base::quote(parent.commandPath());
  if (suggest) {
    std::vector<std::string> names = suggestionsFor(parent, word);
    if (!names.empty()) {
      text += "\n\nDid you mean this?\n";
      for (const auto& n : names) text += "\t" + n + "\n";
    }
  }
  return base::newError(std::move(text));
}

}  // namespace quillo::cli
