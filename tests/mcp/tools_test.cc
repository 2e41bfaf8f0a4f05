/*
 * Checks the tool layer from both sides. toolCommand turns a tool name and its JSON arguments into
 * the program's own command line, plus any text meant for standard input. When it refuses, it
 * returns an error that names the argument at fault. toolList describes every tool; its JSON
 * encoding is parsed back here so that schemas, annotations and descriptions can be checked as
 * plain JSON, exactly as a client receives them. The table-driven cases pin the exact argv order,
 * including the "--" that ends options before a positional id.
 */
#include "mcp/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/json.h"

namespace quillo::mcp {
namespace {

using Args = std::vector<std::string>;

// Each case gives a tool, its arguments as JSON text, the exact argv expected and the expected
// standard-input text. The table shows the rules: a true boolean adds a bare flag, a false
// no_footnotes adds nothing, strings become --name=value, and ids come after "--".
TEST(ToolsTest, ArgumentsBecomeTheCommandLine) {
  struct Case {
    const char* tool;
    const char* arguments;
    Args want;
    std::string stdinText;
  };
  // Inline markdown never goes on the command line; it travels as stdinText behind --stdin. A path
  // becomes --input=..., so a value starting with a dash, such as -p.md, is joined to its flag and
  // cannot be read as an option. publish_draft passes timeout_seconds through, as 60 becomes
  // --timeout=60, and supplies 45 when only wait is set.
  const Case cases[] = {
      {"convert_markdown",
       R"({"markdown":"# T","no_darkmode":true,"no_footnotes":false})",
       {"wechat", "convert", "--stdin", "--no-darkmode"},
       "# T"},
      {"convert_markdown",
       R"({"path":"-p.md","theme":"--x"})",
       {"wechat", "convert", "--input=-p.md", "--theme=--x"},
       ""},
      // A value that looks like a flag stays a word.
      {"get_draft", R"({"media_id":"--help"})", {"wechat", "draft", "get", "--", "--help"}, ""},
      {"delete_draft",
       R"({"media_id":"M","confirm":true})",
       {"wechat", "draft", "delete", "--yes", "--", "M"},
       ""},
      {"list_drafts",
       R"({"count":5,"all":true})",
       {"wechat", "draft", "list", "--count=5", "--all"},
       ""},
      {"publish_draft",
       R"({"publish_id":"7","timeout_seconds":60})",
       {"wechat", "publish", "--publish-id=7", "--timeout=60"},
       ""},
      // A wait under a minute unless asked: clients give up on a call after one.
      {"publish_draft",
       R"({"media_id":"M","wait":true})",
       {"wechat", "publish", "--wait", "--timeout=45", "--", "M"},
       ""},
      {"list_themes", "null", {"wechat", "themes"}, ""},
      // The window bar is said either way: off overrides a theme that has it.
      {"convert_markdown",
       R"({"path":"a.md","code_window":true})",
       {"wechat", "convert", "--input=a.md", "--code-window"},
       ""},
      {"preview_article",
       R"({"path":"a.md","code_window":false})",
       {"wechat", "preview", "--input=a.md", "--code-window=false"},
       ""},
      {"create_draft",
       R"({"markdown_file":"a.md","code_window":true})",
       {"wechat", "draft", "create", "--markdown-file=a.md", "--code-window"},
       ""},
      // Markdown text for a draft goes to standard input, its images' folder
      // with it.
      {"create_draft",
       R"({"markdown":"# T","base_dir":"posts"})",
       {"wechat", "draft", "create", "--stdin", "--base-dir=posts"},
       "# T"},
      {"update_draft",
       R"({"media_id":"M","markdown":"# T"})",
       {"wechat", "draft", "update", "--stdin", "--", "M"},
       "# T"},
      {"convert_markdown",
       R"({"path":"a.md","pictures":"all"})",
       {"wechat", "convert", "--input=a.md", "--pictures=all"},
       ""},
      {"convert_markdown",
       R"({"path":"a.md","ai_label":true})",
       {"wechat", "convert", "--input=a.md", "--ai-label"},
        ""},
      {"update_draft",
       R"({"media_id":"M","html_file":"a.html","no_verify":true})",
       {"wechat", "draft", "update", "--html-file=a.html", "--no-verify", "--", "M"},
       ""},
      {"check_account", "{}", {"wechat", "account"}, ""},
      {"send_preview",
       R"({"media_id":"M","to_wechat_id":"rev"})",
       {"wechat", "draft", "preview", "--to-wechat-id=rev", "--", "M"},
       ""},
  };
  // ASSERT stops a case that failed before command-> is used, and prints the refusal's message so
  // the rejected argument is visible.
  for (const Case& c : cases) {
    auto command = toolCommand(c.tool, nlohmann::json::parse(c.arguments));
    ASSERT_TRUE(command) << c.tool << " " << c.arguments << ": " << command.error().message;
    EXPECT_EQ(command->args, c.want) << c.arguments;
    EXPECT_EQ(command->stdinText, c.stdinText);
  }
}

// Each case names the argument the error must blame and its full message. For an "exactly one of"
// rule the blamed argument is the first name in the rule, path or markdown_file, whether none or
// two were given. A non-object arguments value is blamed on "arguments" itself.
TEST(ToolsTest, BadArgumentsAreNamed) {
  struct Case {
    const char* tool;
    const char* arguments;
    const char* argument;
    const char* message;
  };
  const Case cases[] = {
      {"convert_markdown", R"({"path":1})", "path", R"(argument "path" must be a string)"},
      {"convert_markdown", R"({"path":"a","size":1})", "size", R"(unknown argument "size")"},
      {"convert_markdown", R"({})", "path",
       R"(exactly one of the arguments "path" or "markdown" is required)"},
      {"convert_markdown", R"({"path":"a","markdown":"b"})", "path",
       R"(exactly one of the arguments "path" or "markdown" is required)"},
      {"show_theme", R"({})", "name", R"(argument "name" is required)"},
      {"delete_draft", R"({"media_id":"M","confirm":false})", "confirm",
       R"(argument "confirm" must be true: this cannot be undone)"},
      {"list_drafts", R"({"count":0})", "count", R"(argument "count" must be from 1 to 20)"},
      {"list_drafts", R"({"offset":1.5})", "offset", R"(argument "offset" must be an integer)"},
      {"list_drafts", R"([1])", "arguments", R"(argument "arguments" must be an object)"},
      {"convert_markdown", R"({"path":"a","pictures":"some"})", "pictures",
       R"(argument "pictures" must be one of formulas, diagrams, all or none)"},
      {"create_draft", R"({"markdown_file":"a.md","markdown":"b"})", "markdown_file",
       R"(exactly one of the arguments "markdown_file" or "markdown" or "html_file" is required)"},
  };
  // ASSERT_FALSE guards the error() calls below, which are only meaningful on a failed result.
  for (const Case& c : cases) {
    auto command = toolCommand(c.tool, nlohmann::json::parse(c.arguments));
    ASSERT_FALSE(command) << c.arguments;
    EXPECT_EQ(command.error().argument, c.argument) << c.arguments;
    EXPECT_EQ(command.error().message, c.message) << c.arguments;
  }
}

// What clients decide on without asking: a read-only tool never destroys
// and may be repeated, and a tool that removes or replaces something says so.
TEST(ToolsTest, AnnotationsHoldTogether) {
  // Encoding with the program's own encoder and parsing with nlohmann lets the test inspect
  // exactly the text a client would receive.
  const nlohmann::json list = nlohmann::json::parse(output::encodeJSON(toolList(false), false));
  for (const nlohmann::json& tool : list["tools"]) {
    const nlohmann::json& a = tool["annotations"];
    for (const char* hint :
         {"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}) {
      // Each of the four hints must be an explicit boolean rather than left for a client to
      // assume.
      ASSERT_TRUE(a[hint].is_boolean()) << tool["name"] << " " << hint;
    }
    // Read-only must imply both not destructive and idempotent; the converse is not checked.
    if (a["readOnlyHint"]) {
      EXPECT_FALSE(a["destructiveHint"]) << tool["name"];
      EXPECT_TRUE(a["idempotentHint"]) << tool["name"];
    }
  }
  // Each of these three tools must be in the list and must be flagged destructive. The loop above
  // only constrains read-only tools, so this is what holds them to it.
  for (const char* name : {"delete_draft", "update_draft", "publish_draft"}) {
    auto tool = std::find_if(list["tools"].begin(), list["tools"].end(),
                             [&](const nlohmann::json& t) { return t["name"] == name; });
    ASSERT_NE(tool, list["tools"].end()) << name;
    EXPECT_TRUE((*tool)["annotations"]["destructiveHint"]) << name;
  }
}

// No shell expands "~" between a client and the command, so the tool does;
// every path's description says where the path starts.
TEST(ToolsTest, PathsStartAtTheHomeFolderOrTheWorkingDirectory) {
  // The expected paths are built from HOME, so the test cannot run without it and compares against
  // the same variable the expansion uses.
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // Both a leading "~/" and a bare "~" expand, giving HOME/posts/a.md and HOME itself.
  auto command = toolCommand("create_draft", nlohmann::json::parse(
                                                 R"({"markdown_file":"~/posts/a.md","cover":"~"})"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->args,
            (std::vector<std::string>{"wechat", "draft", "create",
                                      "--markdown-file=" + std::string(home) + "/posts/a.md",
                                      "--cover=" + std::string(home)}));
  // Only path-like arguments expand: a title of ~/t reaches the command line unchanged.
  auto kept = toolCommand("create_draft", nlohmann::json::parse(R"({"title":"~/t","markdown":"x"})"));
  ASSERT_TRUE(kept);
  EXPECT_NE(std::find(kept->args.begin(), kept->args.end(), "--title=~/t"), kept->args.end());

  const nlohmann::json list = nlohmann::json::parse(output::encodeJSON(toolList(false), false));
  for (const nlohmann::json& tool : list["tools"]) {
    for (const auto& [name, schema] : tool["inputSchema"]["properties"].items()) {
      // An argument counts as a path by name: path, cover, base_dir, or a name ending in _file or
      // _path. Its schema description must then mention "~".
      const bool isPath = name == "path" || name == "cover" || name == "base_dir" ||
                          name.ends_with("_file") || name.ends_with("_path");
      if (!isPath) continue;
      EXPECT_NE(schema["description"].get<std::string>().find("~"), std::string::npos)
          << tool["name"] << " " << name;
    }
  }
}

TEST(ToolsTest, FixedValuesAreEnumsAndPublishingSaysItIsFinal) {
  const nlohmann::json list = nlohmann::json::parse(output::encodeJSON(toolList(false), false));
  for (const nlohmann::json& tool : list["tools"]) {
    // The schema must list pictures as a closed enum, in the same order the error message in
    // BadArgumentsAreNamed gives the values.
    if (tool["name"] == "convert_markdown") {
      EXPECT_EQ(tool["inputSchema"]["properties"]["pictures"]["enum"],
                nlohmann::json::parse(R"(["formulas","diagrams","all","none"])"));
    }
    // publish_draft's description must warn that publishing is public and final, matching its
    // destructive flag.
    if (tool["name"] == "publish_draft") {
      const std::string description = tool["description"];
      EXPECT_NE(description.find("public"), std::string::npos);
      EXPECT_NE(description.find("cannot be undone"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quillo::mcp
