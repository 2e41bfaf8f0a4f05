/*
 * Tests the HTML page that draws diagrams from source text. The sources and theme variables travel
 * as JSON inside their own application/json script elements, written without any '<', so no text
 * can close the element early. The library is loaded through a percent-encoded file URL, and a
 * Content-Security-Policy admits only scripts carrying a nonce that differs between calls.
 */
#include "diagram/page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quillo::diagram {
namespace {

TEST(DiagramPageTest, SourcesCannotBreakOutOfTheirScript) {
  const std::vector<std::string> sources = {
      "graph TD\n  A[\"</script><script>alert(1)</script>\"] --> B[<!-- x -->]",
      "pie\n  \"引号 \\\" and \\\\\" : 1"};
  // The first source tries to close the script and open a comment; the second holds non-ASCII text
  // with escaped quotes and backslashes; the library path contains a space.
  const std::string page = diagramPage(sources, "/opt/my tools/mermaid.min.js", "");
  const std::string open = "<script type=\"application/json\" id=\"sources\">";
  size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  start += open.size();
  // The first </script> after the opening tag must be the element's real end; if a source could
  // inject one, the JSON would be cut short and fail to parse.
  const size_t end = page.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string json = page.substr(start, end - start);
  // With no '<' at all, any '<' in a source must have been written as an escape, which still
  // parses back to the exact strings.
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(nlohmann::json::parse(json).get<std::vector<std::string>>(), sources);
  EXPECT_NE(page.find(" src=\"file:///opt/my%20tools/mermaid.min.js\"></script>"),
            std::string::npos);
}

// The theme's colours reach the page's script as they were given, and no
// text in them can end their script element either.
TEST(DiagramPageTest, ThemeVariablesTravelIntactInTheirOwnScript) {
  const nlohmann::json variables = {{"primaryColor", "#e9f0fd"},
                                    {"textColor", "</script><script>alert(1)</script>"}};
  // Given variables come back equal as JSON; an empty theme string yields an empty object rather
  // than a missing element.
  for (const auto& [given, expected] :
       {std::pair{variables.dump(), variables}, {std::string(), nlohmann::json::object()}}) {
    const std::string page = diagramPage({"pie"}, "/opt/mermaid.min.js", given);
    const std::string open = "<script type=\"application/json\" id=\"theme\">";
    size_t start = page.find(open);
    ASSERT_NE(start, std::string::npos);
    start += open.size();
    const std::string json = page.substr(start, page.find("</script>", start) - start);
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    EXPECT_EQ(nlohmann::json::parse(json), expected);
  }
}

// The policy names no file: source, so no other local script can run; the
// page's own scripts carry the nonce the policy names, new for every page.
TEST(DiagramPageTest, OnlyThePagesOwnScriptsRun) {
  const std::string page = diagramPage({"pie\n  \"a\" : 1"}, "/opt/mermaid.min.js", "");
  const std::string policy = page.substr(page.find("Content-Security-Policy"));
  const std::string policyText = policy.substr(0, policy.find('>'));
  EXPECT_EQ(policyText.find("file:"), std::string::npos) << policyText;
  // Rules out 'unsafe-inline' as the last source listed just before style-src.
  EXPECT_EQ(policyText.find("'unsafe-inline'; style-src"), std::string::npos) << policyText;
  const size_t at = policyText.find("'nonce-");
  ASSERT_NE(at, std::string::npos) << policyText;
  // The offset 7 skips "'nonce-" with its quote; the nonce runs to the closing quote.
  const std::string nonce = policyText.substr(at + 7, policyText.find('\'', at + 7) - at - 7);
  EXPECT_GE(nonce.size(), 16u);

  int scripts = 0;
  // Walks every script tag, skips the JSON data elements, and requires each of the three
  // executable ones to carry the policy's nonce.
  for (size_t s = page.find("<script"); s != std::string::npos; s = page.find("<script", s + 1)) {
    const std::string tag = page.substr(s, page.find('>', s) - s);
    if (tag.find("application/json") != std::string::npos) continue;
    ++scripts;
    EXPECT_NE(tag.find("nonce=\"" + nonce + "\""), std::string::npos) << tag;
  }
  EXPECT_EQ(scripts, 3);
  EXPECT_EQ(diagramPage({"pie"}, "/opt/mermaid.min.js", "").find(nonce), std::string::npos)
      << "the nonce must not repeat";
}

}  // namespace
}  // namespace quillo::diagram
