// One article, one set of choices: `wechat convert`, `wechat draft create`
// (the body as the fake WeChat server receives it) and the MCP tools give the
// same body, because they all come in through the same door.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/envelope.h"
#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::FakeWeChatServer;
using testing::ProcessResult;

constexpr const char* kArticle =
    "---\n"
    "title: 同一扇门\n"
    "line_numbers: true\n"
    "---\n"
    "# 同一扇门\n\n"
    "正文有一个[链接](https://example.com/a)和 `code`。\n\n"
    ":::callout tip\n提示内容\n:::\n\n"
    "```python\nprint('x')\n```\n\n"
    "$E=mc^2$\n";

struct Choice {
  const char* name;
  std::vector<std::string> flags;  // as on the command line
  json arguments;                  // the same choices as MCP arguments
};

class ArticleDoorTest : public testing::FreshHome {
 protected:
  void SetUp() override { work_.write("post.md", kArticle); }

  testing::ProcessOptions options(std::string stdinData = "") const {
    testing::ProcessOptions o = runOptions();
    o.env["QUILLO_WECHAT_API_BASE"] = server.baseUrl();
    o.env["WECHAT_ACCESS_TOKEN"] = "DOOR-TOKEN";
    o.stdinData = std::move(stdinData);
    return o;
  }

  // The body of the last draft the fake server received.
  std::string lastSentBody() const {
    auto drafts = server.requests(FakeWeChatServer::kDraftPath);
    if (drafts.empty()) return "";
    return json::parse(drafts.back().body)["articles"][0]["content"];
  }

  // The answers of one MCP session that calls `tool` with `arguments`.
  std::vector<json> mcpCall(const std::string& tool, const json& arguments) const {
    std::string input =
        json{{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "initialize"},
             {"params",
              {{"protocolVersion", "2025-06-18"},
               {"capabilities", json::object()},
               {"clientInfo", {{"name", "door"}, {"version", "1"}}}}}}
            .dump() +
        "\n" + json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump() + "\n" +
        json{{"jsonrpc", "2.0"},
             {"id", 2},
             {"method", "tools/call"},
             {"params", {{"name", tool}, {"arguments", arguments}}}}
            .dump() +
        "\n";
    ProcessResult r = testing::runQuillo({"mcp"}, options(input));
    std::vector<json> answers;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    return answers;
  }

  // The envelope data of the MCP tool call's answer.
  json mcpData(const std::string& tool, const json& arguments) const {
    for (const json& answer : mcpCall(tool, arguments)) {
      if (answer.value("id", 0) != 2) continue;
      EXPECT_FALSE(answer["result"].value("isError", false)) << answer.dump();
      return answer["result"]["structuredContent"];
    }
    ADD_FAILURE() << "no answer to the tool call";
    return json();
  }

  FakeWeChatServer server;
};

TEST_F(ArticleDoorTest, EveryWayInGivesTheSameBody) {
  const Choice choices[] = {
      {"defaults", {}, json::object()},
      {"no references, no containers",
       {"--no-footnotes", "--no-containers"},
       {{"no_footnotes", true}, {"no_containers", true}}},
      {"theme and code palette",
       {"--theme", "tech-modern", "--code-theme", "Dracula", "--no-darkmode"},
       {{"theme", "tech-modern"}, {"code_theme", "Dracula"}, {"no_darkmode", true}}},
      {"no formulas, no captions",
       {"--no-math", "--no-captions"},
       {{"no_math", true}, {"no_captions", true}}},
  };
  std::string previous;
  for (const Choice& c : choices) {
    std::vector<std::string> convert = {"wechat", "convert", "--input", "post.md"};
    convert.insert(convert.end(), c.flags.begin(), c.flags.end());
    std::string html = testing::success(testing::runQuillo(convert, options()))["html"];
    EXPECT_NE(html, previous) << c.name << ": the choices change nothing";
    previous = html;

    std::vector<std::string> create = {"wechat",  "draft",           "create", "--markdown-file",
                                       "post.md", "--cover-media-id", "COVER"};
    create.insert(create.end(), c.flags.begin(), c.flags.end());
    testing::success(testing::runQuillo(create, options()));
    // Compared as a whole; the bodies are too long to be worth printing.
    EXPECT_TRUE(lastSentBody() == html) << c.name << ": draft create";

    json convertArgs = c.arguments;
    convertArgs["path"] = "post.md";
    EXPECT_TRUE(mcpData("convert_markdown", convertArgs)["html"] == html) << c.name << ": MCP";

    json createArgs = c.arguments;
    createArgs["markdown_file"] = "post.md";
    createArgs["cover_media_id"] = "COVER";
    mcpData("create_draft", createArgs);
    EXPECT_TRUE(lastSentBody() == html) << c.name << ": MCP create_draft";
  }
}

// A theme given blank is a mistake on every way in, not a silent default.
TEST_F(ArticleDoorTest, BlankThemeIsRefusedEverywhere) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"wechat", "convert", "--input", "post.md", "--theme", " "},
        std::vector<std::string>{"wechat", "draft", "create", "--markdown-file", "post.md",
                                 "--theme", " "}}) {
    json error = testing::failure(testing::runQuillo(args, options()), "INVALID_INPUT");
    EXPECT_EQ(error["message"],
              "invalid theme name \" \": a theme name has only letters, digits, \"-\" and "
              "\"_\"");
  }
  EXPECT_TRUE(server.requests(FakeWeChatServer::kDraftPath).empty());
}

}  // namespace
}  // namespace quillo
