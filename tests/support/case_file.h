// Reads literate case files in the example format of CommonMark's
// conformance file, which every case file under tests/cases/ shares. Each example is a fence line
// of 32 backticks followed by "example", the input, a line holding ".", the expected output, and a
// closing line of 32 backticks; a line right after the closing fence that begins with "--" holds
// the example's options. The nearest heading before an example names its section.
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
  std::vector<std::string> options;  // the words of the options line

  // The value of the option "--NAME=VALUE", or `fallback` without one.
  std::string option(std::string_view name, std::string_view fallback = "") const;
};

// Parses `text`; "→" stands for a tab in both input and expected output.
std::vector<Example> parseExamples(std::string_view text);

// The examples of tests/cases/RELATIVE; none when the file cannot be read.
std::vector<Example> readCaseFile(const std::string& relative);

// `text` without its last line feed: HTML fragments are written one per
// line, and the line feed that ends them is the layout's.
std::string withoutLastLineFeed(std::string text);

}  // namespace quillo::testing
