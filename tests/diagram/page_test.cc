#include "diagram/page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillo::diagram {
namespace {

TEST(DiagramPageTest, SourcesCannotBreakOutOfTheirScript) {
  const std::vector<std::string> sources = {
      "graph TD\n  A[\"</script><script>alert(1)</script>\"] --> B[<!-- x -->]",
      "pie\n  \"引号 \\\" and \\\\\" : 1"};
  const std::string page = diagramPage(sources, "/opt/my tools/mermaid.min.js");
  const std::string open = "<script type=\"application/json\" id=\"sources\">";
  size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  start += open.size();
  const size_t end = page.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string json = page.substr(start, end - start);
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(nlohmann::json::parse(json).get<std::vector<std::string>>(), sources);
  EXPECT_NE(page.find("<script src=\"file:///opt/my%20tools/mermaid.min.js\"></script>"),
            std::string::npos);
}

}  // namespace
}  // namespace quillo::diagram
