// The READMEs tell the truth: every command in their shell blocks runs as
// shown, in order, against the fake WeChat server (or stands in a short list
// that says why it cannot run here); the two languages show the same
// commands; every flag of the help and every folder of src/ is described.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_draft_store.h"
#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"

namespace quillo {
namespace {

using testing::FakeWeChatServer;
using testing::ProcessResult;
using testing::TempDir;

const char* const kReadmes[] = {"README.md", "README.zh-CN.md"};

// Commands that cannot run inside this test, by how they start, and why.
struct Skip {
  const char* prefix;
  const char* reason;
};
const Skip kSkipped[] = {
    {"make ", "builds, tests or installs quillo itself; this test runs inside `make test`"},
    {"quillo completion powershell",
     "PowerShell syntax; the bash, zsh and fish installs beside it run"},
    {"quillo wechat preview -i post.md -o out/page.html --png",
     "needs headless Chromium; the same page without --png runs"},
    {"QUILLO_WECHAT_API_BASE=https://wechat-relay.example.com",
     "needs a relay on the network; this test points the same variable at the fake server"},
    {"QUILLO_WECHAT_API_BASE=http://127.0.0.1:8080",
     "nothing listens on port 8080; this test points the same variable at the fake server"},
};

std::string readmePath(const char* name) { return std::string(QUILLO_SOURCE_DIR) + "/" + name; }

struct ShellCommand {
  int line;          // where it starts in the README
  std::string text;  // continuation lines joined
};

// The commands of every shell block (```sh, ```bash, ```shell, ```console
// or a block without a language), comment lines and blank lines left out.
std::vector<ShellCommand> shellCommands(const std::string& markdown) {
  static const std::set<std::string> kShell = {"sh", "bash", "shell", "console", ""};
  std::vector<ShellCommand> commands;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  bool inBlock = false, shell = false;
  bool continued = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.starts_with("```")) {
      inBlock = !inBlock;
      shell = inBlock && kShell.contains(line.substr(3));
      continued = false;
      continue;
    }
    if (!inBlock || !shell) continue;
    std::string_view text = line;
    if (!continued) {
      size_t start = text.find_first_not_of(' ');
      if (start == std::string_view::npos || text[start] == '#') continue;
      commands.push_back({number, ""});
    }
    bool more = text.ends_with('\\');
    if (more) text.remove_suffix(1);
    commands.back().text += std::string(text);
    if (more) commands.back().text += ' ';
    continued = more;
  }
  return commands;
}

// A command without its trailing comment, for comparing the languages.
std::string withoutComment(std::string command) {
  for (size_t at = command.find(" #"); at != std::string::npos; at = command.find(" #", at + 1)) {
    // A comment starts at a "#" after white space, outside quotes.
    size_t quotes = std::count(command.begin(), command.begin() + static_cast<long>(at), '"');
    if (quotes % 2 == 0) {
      command.resize(at);
      break;
    }
  }
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return command;
}

const Skip* skipFor(const std::string& command) {
  for (const Skip& skip : kSkipped) {
    if (command.starts_with(skip.prefix)) return &skip;
  }
  return nullptr;
}

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(ReadmeTest, BothLanguagesShowTheSameCommands) {
  std::vector<std::string> lists[2];
  for (size_t i = 0; i < 2; ++i) {
    for (const ShellCommand& c : shellCommands(testing::readAll(readmePath(kReadmes[i])))) {
      lists[i].push_back(withoutComment(c.text));
    }
  }
  EXPECT_FALSE(lists[0].empty());
  EXPECT_EQ(lists[0], lists[1]);
}

// Runs every command of one README, in order, in one shell, so that a
// variable set by one command serves the next, as it does for a reader.
class ReadmeCommandsTest : public testing::FreshHome,
                           public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    std::filesystem::create_symlink(QUILLO_BINARY, bin.path() + "/quillo");
    work_.write("post.md",
                "---\nauthor: 张三\n---\n# 你好\n\n正文有一个[链接](https://example.com)。\n\n"
                "![照片](img/photo.png)\n");
    work_.write("img/photo.png", testing::png("photo"));
    work_.write("cover.png", testing::png("cover"));
    server.reply("/cgi-bin/freepublish/submit",
                 FakeWeChatServer::json(R"({"errcode":0,"publish_id":"2247483647"})"));
    server.reply("/cgi-bin/freepublish/get",
                 FakeWeChatServer::json(
                     R"({"publish_id":2247483647,"publish_status":0,"article_id":"ART_1",)"
                     R"("article_detail":{"count":1,"item":[{"idx":1,)"
                     R"("article_url":"https://mp.weixin.qq.com/s/readme"}]}})"));
  }

  FakeWeChatServer server;
  testing::FakeDraftStore store{server};
  TempDir logs;
  TempDir bin;  // holds only `quillo`, first on PATH
};

TEST_P(ReadmeCommandsTest, EveryCommandRunsAsShown) {
  const std::vector<ShellCommand> commands =
      shellCommands(testing::readAll(readmePath(GetParam())));
  ASSERT_FALSE(commands.empty());

  std::string script = "set -u -o pipefail\n";
  std::vector<size_t> ran;
  std::set<const Skip*> used;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (const Skip* skip = skipFor(commands[i].text)) {
      used.insert(skip);
      continue;
    }
    ran.push_back(i);
    const std::string n = std::to_string(i);
    script += "{ " + commands[i].text + "\n} >" + shellQuote(logs.path() + "/out." + n) + " 2>" +
              shellQuote(logs.path() + "/err." + n) + "\necho $? >" +
              shellQuote(logs.path() + "/rc." + n) + "\n";
  }
  // A skip that matches nothing is out of date.
  for (const Skip& skip : kSkipped) {
    EXPECT_TRUE(used.contains(&skip)) << GetParam() << ": no command starts with " << skip.prefix;
  }

  testing::ProcessOptions options = runOptions();
  options.clearEnv = true;
  options.env["PATH"] = bin.path() + ":/usr/local/bin:/usr/bin:/bin";
  options.env["LANG"] = "C.UTF-8";
  options.env["QUILLO_WECHAT_API_BASE"] = server.baseUrl();
  options.stdinData = "";
  ProcessResult shell = testing::runProcess("/bin/bash", {"-c", script}, options);
  ASSERT_EQ(shell.exitCode, 0) << shell.err;

  for (size_t i : ran) {
    const std::string n = std::to_string(i);
    std::string rc = testing::readAll(logs.path() + "/rc." + n);
    std::string out = testing::readAll(logs.path() + "/out." + n);
    std::string err = testing::readAll(logs.path() + "/err." + n);
    EXPECT_EQ(rc, "0\n") << GetParam() << ":" << commands[i].line << ": " << commands[i].text
                         << "\nstdout: " << out.substr(0, 2000) << "\nstderr: " << err;
    EXPECT_EQ(err, "") << GetParam() << ":" << commands[i].line << ": " << commands[i].text;
    // An envelope printed as it is says ok.
    if (out.starts_with("{\"ok\":")) {
      EXPECT_TRUE(out.starts_with("{\"ok\":true")) << commands[i].text << "\n" << out;
    }
  }

  // The road from Markdown to a published URL went all the way.
  auto submits = server.requests("/cgi-bin/freepublish/submit");
  ASSERT_FALSE(submits.empty());
  for (const auto& r : submits) {
    EXPECT_NE(r.body.find("\"media_id\":\"DRAFT_"), std::string::npos) << r.body;
  }
  EXPECT_FALSE(server.requests("/cgi-bin/freepublish/get").empty());
  // The theme override the README writes is YAML that converts.
  EXPECT_TRUE(testing::readAll(work_.path() + "/.quillo/themes/midnight.yaml")
                  .starts_with("name: midnight"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ReadmeCommandsTest, ::testing::ValuesIn(kReadmes),
                         [](const auto& info) {
                           return std::string(info.param) == "README.md" ? "English" : "Chinese";
                         });

// The commands of the tree, from the help of each group.
std::vector<std::vector<std::string>> commandPaths() {
  std::vector<std::vector<std::string>> paths, pending = {{}};
  while (!pending.empty()) {
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    paths.push_back(path);
    std::vector<std::string> args = path;
    args.push_back("--help");
    ProcessResult help = testing::runQuillo(args);
    std::string text = help.out + help.err;
    size_t at = text.find("Available Commands:");
    if (at == std::string::npos) continue;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.starts_with("  ")) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      if (name == "help") continue;
      std::vector<std::string> child = path;
      child.push_back(name);
      pending.push_back(child);
    }
  }
  return paths;
}

// "--name" words of a command's help, from its flag sections.
std::set<std::string> helpFlags(const std::vector<std::string>& path) {
  std::vector<std::string> args = path;
  args.push_back("--help");
  ProcessResult help = testing::runQuillo(args);
  std::string text = help.out + help.err;
  std::set<std::string> flags;
  std::istringstream lines(text);
  std::string line;
  bool inFlags = false;
  while (std::getline(lines, line)) {
    if (line.ends_with("Flags:")) {
      inFlags = true;
      continue;
    }
    if (!line.starts_with(" ")) inFlags = false;
    if (!inFlags) continue;
    size_t at = line.find("--");
    if (at == std::string::npos) continue;
    size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    flags.insert(line.substr(at, end - at));
  }
  return flags;
}

TEST(ReadmeTest, EveryFlagOfTheHelpIsDescribed) {
  std::set<std::string> all;
  for (const auto& path : commandPaths()) {
    for (const std::string& flag : helpFlags(path)) all.insert(flag);
  }
  ASSERT_TRUE(all.contains("--publish-id")) << "the help was not read";
  for (const char* readme : kReadmes) {
    const std::string text = testing::readAll(readmePath(readme));
    for (const std::string& flag : all) {
      if (flag == "--help") continue;
      bool found = false;
      for (size_t at = text.find("`" + flag); !found && at != std::string::npos;
           at = text.find("`" + flag, at + 1)) {
        char next = text[at + 1 + flag.size()];
        found = !(std::islower(static_cast<unsigned char>(next)) || next == '-');
      }
      EXPECT_TRUE(found) << readme << " does not describe " << flag;
    }
  }
}

TEST(ReadmeTest, LayoutNamesEveryFolderOfSrc) {
  for (const char* readme : kReadmes) {
    const std::string text = testing::readAll(readmePath(readme));
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUILLO_SOURCE_DIR) + "/src")) {
      if (!entry.is_directory()) continue;
      const std::string name = "`src/" + entry.path().filename().string() + "`";
      EXPECT_NE(text.find(name), std::string::npos) << readme << " does not list " << name;
    }
  }
}

}  // namespace
}  // namespace quillo
