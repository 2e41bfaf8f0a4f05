/*
 * Reads example files line by line with a three-state machine. Outside an example it records the
 * latest "#" heading as the section and waits for the opening fence; in the input state it
 * collects lines until a lone "."; in the expected state it collects lines until the bare closing
 * fence. The example is then numbered, has its arrows turned into tabs, and is stored.
 */
#include "markdown/example_file.h"

namespace quillo::testing {
namespace {

const std::string kFence(32, '`');

// Each three-byte UTF-8 arrow becomes one tab; all other bytes are copied unchanged.
std::string tabsFromArrows(std::string_view text) {
  constexpr std::string_view kArrow = "\u2192";
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kArrow.size()) == kArrow) {
      out += '\t';
      pos += kArrow.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace

std::vector<Example> parseExamples(std::string_view text) {
  std::vector<Example> examples;
  std::string section;
  enum { kOutside, kInput, kExpected } state = kOutside;
  Example current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    // Steps past the line feed; a last line with none moves pos past the end and ends the loop.
    pos = end + 1;
    if (state == kOutside) {
      if (line == kFence + " example") {
        current = Example{};
        current.section = section;
        state = kInput;
      } else if (line.starts_with("#")) {
        size_t start = line.find_first_not_of('#');
        // Only a run of "#" followed by a space counts as a heading, so "## first" names section
        // "first" and "#tag" changes nothing.
        if (start != std::string_view::npos && line[start] == ' ') {
          section = std::string(line.substr(line.find_first_not_of(' ', start)));
        }
      } else if (line == "<!-- END TESTS -->") {
        // Checked only outside examples; everything after this line is ignored.
        break;
      }
    } else if (state == kInput) {
      if (line == ".") {
        state = kExpected;
      } else {
        current.input.append(line).append("\n");
      }
    } else if (line == kFence) {
      // An example still open at the end of the text is never pushed.
      current.number = static_cast<int>(examples.size()) + 1;
      current.input = tabsFromArrows(current.input);
      current.expected = tabsFromArrows(current.expected);
      examples.push_back(std::move(current));
      state = kOutside;
    } else {
      current.expected.append(line).append("\n");
    }
  }
  return examples;
}

}  // namespace quillo::testing
