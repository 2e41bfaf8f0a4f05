// Runs the examples of the CommonMark spec (npm package commonmark-spec,
// fetched into .cache/ by scripts/fetch-test-data.sh) through our writer and
// compares after the conformance runner's HTML normalisation. Without the
// fetched file the tests are skipped, never passed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "markdown/html_normalize.h"
#include "markdown/renderer.h"
#include "support/case_file.h"

namespace quillo::markdown {
namespace {

// The CommonMark spec version that the parser library implements; later versions
// changed rules the library does not follow.
constexpr const char* kSpecPath = "/.cache/commonmark-spec/0.29.0/spec.txt";

// Examples whose output differs from the CommonMark spec's on purpose.
const std::map<int, const char*>& deliberateDifferences() {
  static const std::map<int, const char*> differences = [] {
    std::map<int, const char*> m;
    const char* fenced =
        "fenced code is written as <pre data-lang> with the code directly inside, "
        "not as <pre><code class=\"language-…\">";
    for (int n :
         {89,  90,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 105, 106, 107, 109,
          110, 111, 112, 113, 114, 116, 117, 181, 207, 233, 248, 288, 291, 294, 305, 310, 320}) {
      m[n] = fenced;
    }
    const char* indented =
        "indented code is written as the editor keeps it: blanks that indent or align as "
        "no-break spaces, each line ending in <br>";
    for (int n : {1,   2,   3,   5,   6,   7,   8,   18,  39,  55,  70,  77,  80,  81,  82,  84,
                  85,  86,  87,  88,  104, 152, 153, 160, 180, 195, 201, 206, 222, 223, 224, 227,
                  234, 240, 241, 242, 243, 244, 256, 257, 258, 259, 260, 279, 283, 304, 322}) {
      m[n] = indented;
    }
    const char* autolink = "extended autolinks are on: bare web and e-mail addresses become links";
    for (int n : {598, 602, 604, 607, 608}) m[n] = autolink;
    return m;
  }();
  return differences;
}

class CommonMarkConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto spec = base::readFile(std::string(QUILLO_SOURCE_DIR) + kSpecPath);
    if (!spec) {
      GTEST_SKIP() << "CommonMark conformance examples not fetched; scripts/fetch-test-data.sh "
                      "fetches them with npm ("
                   << spec.error().text() << ")";
    }
    examples_ = testing::parseExamples(*spec);
    ASSERT_GT(examples_.size(), 600u) << "the CommonMark spec file holds too few examples";
  }

  std::vector<testing::Example> examples_;
};

// With soft breaks in their plain form, every example passes except the
// listed differences, and every listed difference still differs.
TEST_F(CommonMarkConformanceTest, ExamplesPassExceptDeliberateDifferences) {
  const Renderer plain({.writer = {.hardWraps = false}, .cjkSpacing = false});
  for (const auto& ex : examples_) {
    auto html = plain.markdownToHTML(ex.input);
    ASSERT_TRUE(html.has_value()) << ex.number;
    bool passes = testing::normalizeHtml(*html) == testing::normalizeHtml(ex.expected);
    auto difference = deliberateDifferences().find(ex.number);
    if (difference == deliberateDifferences().end()) {
      EXPECT_TRUE(passes) << "example " << ex.number << " (" << ex.section << ")\n"
                          << ex.input << "--- expected\n"
                          << ex.expected << "--- got\n"
                          << *html;
    } else {
      EXPECT_FALSE(passes) << "example " << ex.number
                           << " passes now; remove it from the list: " << difference->second;
    }
  }
}

// The article configuration (CJK spacing aside) differs from the plain one
// only by the line break written for every soft break.
TEST_F(CommonMarkConformanceTest, HardWrapsOnlyAddLineBreaks) {
  const Renderer plain({.writer = {.hardWraps = false}, .cjkSpacing = false});
  const Renderer article({.writer = {}, .cjkSpacing = false});
  int withBreaks = 0;
  for (const auto& ex : examples_) {
    std::string a = article.markdownToHTML(ex.input).value_or("");
    std::string p = plain.markdownToHTML(ex.input).value_or("");
    if (a == p) continue;
    ++withBreaks;
    std::string unwrapped;
    for (size_t pos = 0; pos < a.size();) {
      if (a.compare(pos, 5, "<br>\n") == 0 && p.compare(unwrapped.size(), 1, "\n") == 0 &&
          p.compare(unwrapped.size(), 5, "<br>\n") != 0) {
        unwrapped += '\n';
        pos += 5;
      } else {
        unwrapped += a[pos++];
      }
    }
    EXPECT_EQ(unwrapped, p) << "example " << ex.number;
  }
  EXPECT_GT(withBreaks, 0);
}

}  // namespace
}  // namespace quillo::markdown
