// Reads literate example files: the CommonMark spec's own format, which our
// case files under tests/cases/ share. Each example is a fence line of 32
// backticks followed by "example", the input, a line holding ".", the
// expected output, and a closing line of 32 backticks. The nearest heading
// before an example names its section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::testing {

struct Example {
  int number = 0;  // 1-based, in file order
  std::string section;
  std::string input;
  std::string expected;
};

// Parses `text`; "→" stands for a tab in both input and expected output.
std::vector<Example> parseExamples(std::string_view text);

}  // namespace quillo::testing
