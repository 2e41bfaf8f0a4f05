/*
 * Splits a case file's text into Example records with a line-by-line state machine that moves from
 * outside an example, to its input, to its expected output, and back out at the closing fence.
 * Each heading updates the current section, which every new example copies when it opens. The one
 * line right after a closing fence may attach option words to the example just pushed.
 * readCaseFile loads the file with readAll and passes it to parseExamples, and option() looks up a
 * single word afterwards.
 */
#include "support/case_file.h"

#include <algorithm>
#include <utility>

#include "support/run_process.h"

namespace quillo::testing {
namespace {

const std::string kFence(32, '`');

std::string tabsFromArrows(std::string_view text) {
  constexpr std::string_view kArrow = "\u2192";
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    // Matches the whole multi-byte sequence at the current byte position and skips past it, so it
    // is never split; every other byte is copied one at a time.
    if (text.substr(pos, kArrow.size()) == kArrow) {
      out += '\t';
      pos += kArrow.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

// The words of an options line, split at spaces.
std::vector<std::string> optionWords(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while ((pos = line.find_first_not_of(' ', pos)) != std::string_view::npos) {
    // The last word has no space after it, so find returns npos and min clamps it to the line's
    // end; "--a=1  --b" gives "--a=1" and "--b", with no empty words from repeated spaces.
    size_t end = std::min(line.find(' ', pos), line.size());
    words.emplace_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

}  // namespace

std::string Example::option(std::string_view name, std::string_view fallback) const {
  const std::string prefix = "--" + std::string(name) + "=";
  for (const std::string& word : options) {
    // The first matching word wins, and "--name=" with nothing after it yields an empty value
    // rather than the fallback.
    if (word.starts_with(prefix)) return word.substr(prefix.size());
  }
  return std::string(fallback);
}

std::vector<Example> parseExamples(std::string_view text) {
  std::vector<Example> examples;
  std::string section;
  enum { kOutside, kInput, kExpected } state = kOutside;
  bool afterFence = false;  // the line just after a closing fence may hold options
  Example current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    // With no final line feed this moves past the end and the loop stops; a trailing line feed
    // leaves pos equal to the size, so no empty line follows it.
    pos = end + 1;
    // Reading and clearing the flag together lets only the single line right after a closing fence
    // carry options.
    const bool justClosed = std::exchange(afterFence, false);
    if (state == kOutside) {
      // justClosed guarantees that an example was just pushed, so back() has one to use.
      if (justClosed && line.starts_with("--")) {
        examples.back().options = optionWords(line);
      } else if (line == kFence + " example") {
        current = Example{};
        current.section = section;
        state = kInput;
      } else if (line.starts_with("#")) {
        size_t start = line.find_first_not_of('#');
        // Only a heading with a space after its hashes names a section; "#tag" or a line of
        // nothing but hashes leaves the section unchanged.
        if (start != std::string_view::npos && line[start] == ' ') {
          section = std::string(line.substr(line.find_first_not_of(' ', start)));
        }
      } else if (line == "<!-- END TESTS -->") {
        break;
      }
    } else if (state == kInput) {
      if (line == ".") {
        state = kExpected;
      } else {
        current.input.append(line).append("\n");
      }
    } else if (line == kFence) {
      current.number = static_cast<int>(examples.size()) + 1;
      current.input = tabsFromArrows(current.input);
      current.expected = tabsFromArrows(current.expected);
      examples.push_back(std::move(current));
      state = kOutside;
      afterFence = true;
    } else {
      current.expected.append(line).append("\n");
    }
  }
  return examples;
}

std::vector<Example> readCaseFile(const std::string& relative) {
  return parseExamples(readAll(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/" + relative));
}

std::string withoutLastLineFeed(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace quillo::testing
