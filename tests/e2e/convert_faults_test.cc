// `quillo wechat convert` against hostile articles and output targets that
// cannot take the file: each run answers with one failure envelope, quickly,
// and leaves no file or partial file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::TempDir;

class ConvertFaultsTest : public testing::FreshHome {
 protected:
  ProcessResult convert(std::vector<std::string> args) {
    std::vector<std::string> full = {"wechat", "convert"};
    full.insert(full.end(), args.begin(), args.end());
    return testing::runQuillo(full, runOptions());
  }

  // The one failure envelope: its code and message.
  std::pair<std::string, std::string> failure(const ProcessResult& r) {
    EXPECT_EQ(r.exitCode, 1) << r.out.substr(0, 300);
    EXPECT_EQ(r.err, "");
    json e = json::parse(r.out, nullptr, false);
    if (e.is_discarded() || !e.contains("error")) {
      ADD_FAILURE() << "not a failure envelope: " << r.out.substr(0, 300);
      return {};
    }
    return {e["error"].value("code", ""), e["error"].value("message", "")};
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConvertFaultsTest, CostlyArticlesFailFastAsConversionErrors) {
  // Few markers, so memory is no issue, but each link closed walks past
  // every open image opener.
  std::string brackets;
  for (int i = 0; i < 5000; ++i) brackets += "![";
  for (int i = 0; i < 5000; ++i) brackets += "[]";
  std::string wideTable = "|";
  for (int i = 0; i < 1000; ++i) wideTable += "h|";
  wideTable += "\n|";
  for (int i = 0; i < 1000; ++i) wideTable += "-|";
  wideTable += "\n";
  for (int i = 0; i < 5000; ++i) wideTable += "|a|\n";
  for (const auto& [name, markdown] : std::vector<std::pair<std::string, std::string>>{
           {"brackets.md", brackets}, {"table.md", wideTable}}) {
    work_.write(name, markdown);
    auto [code, message] = failure(convert({"--input", name, "--output", "out.html"}));
    EXPECT_EQ(code, "MARKDOWN_CONVERT_ERROR") << name;
    EXPECT_EQ(message.rfind("markdown convert: document too costly to parse: ", 0), 0u)
        << name << ": " << message;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"brackets.md", "table.md"}));
}

// Each marker becomes a node in the parser and the tree, so a flood of them
// would exhaust memory; it is refused before parsing. The same markers in a
// fenced code block are text and cost nothing.
TEST_F(ConvertFaultsTest, MarkupFloodsAreRefusedBeforeTheyExhaustMemory) {
  const size_t size = 3 << 20;
  auto repeat = [&](std::string_view unit) {
    std::string out;
    while (out.size() < size) out += unit;
    return out;
  };
  for (const auto& [name, markdown] :
       std::vector<std::pair<std::string, std::string>>{{"brackets.md", repeat("[")},
                                                        {"emphasis.md", repeat("*a_")},
                                                        {"links.md", repeat("[a](")},
                                                        {"escapes.md", repeat("\\*")}}) {
    work_.write(name, markdown);
    auto [code, message] = failure(convert({"--input", name, "--output", "out.html"}));
    EXPECT_EQ(code, "INVALID_INPUT") << name;
    EXPECT_NE(message.find("markup characters outside code blocks"), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/out.html"));
  work_.write("code.md", "```\n" + repeat("[a](") + "\n```\n");
  ProcessResult fenced = convert({"--input", "code.md", "--output", "out.html"});
  EXPECT_EQ(fenced.exitCode, 0) << fenced.out.substr(0, 300);
}

TEST_F(ConvertFaultsTest, NoteWithoutDefinitionIsInvalidInputAndWritesNothing) {
  work_.write("post.md", "# 标题\n\n正文[^x]，另见[^1]。\n\n[^1]: 有定义\n");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--no-footnotes"}}) {
    std::vector<std::string> args = {"--input", "post.md", "--output", "out.html"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [code, message] = failure(convert(args));
    EXPECT_EQ(code, "INVALID_INPUT");
    EXPECT_EQ(message, "footnote [^x] has no definition");
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"post.md"}));
}

TEST_F(ConvertFaultsTest, UnwritableOutputIsAnInternalErrorAndLeavesNothing) {
  work_.write("post.md", "# Title\n\nSome text.\n");
  work_.write("file", "kept");
  struct Case {
    std::string output;
    std::string messagePart;
  };
  std::vector<Case> cases = {
      {"file/out.html", "not a directory"},
      {"file/sub/out.html", "not a directory"},
  };
  for (const auto& c : cases) {
    auto [code, message] = failure(convert({"--input", "post.md", "--output", c.output}));
    EXPECT_EQ(code, "INTERNAL_ERROR") << c.output;
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.output << ": " << message;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"file", "post.md"}));
  EXPECT_EQ(testing::readAll(work_.path() + "/file"), "kept");
}

// A device is no place for an article: refused before any work, and it
// stays the device it was.
TEST_F(ConvertFaultsTest, ADeviceAsOutputIsRefusedAndKept) {
  work_.write("post.md", "# Title\n\nSome text.\n");
  // A full device, made here so that nothing outside the test can be hurt.
  const std::string full = work_.path() + "/full";
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here";
  }
  auto [code, message] = failure(convert({"--input", "post.md", "--output", "full"}));
  EXPECT_EQ(code, "INVALID_INPUT");
  EXPECT_EQ(message, "output file is not a regular file: full");
  EXPECT_EQ(entries(), (std::vector<std::string>{"full", "post.md"}));
  struct stat st;
  ASSERT_EQ(stat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ConvertFaultsTest, OutputThatIsTheInputIsRefusedAndTheMarkdownKept) {
  const std::string markdown = "# Title\n\nSome text.\n";
  work_.write("a.md", markdown);
  std::filesystem::create_symlink("a.md", work_.path() + "/link.html");
  std::filesystem::create_hard_link(work_.path() + "/a.md", work_.path() + "/hard.html");
  const std::vector<std::string> outputs = {"a.md", "./a.md", work_.path() + "/a.md", "link.html",
                                            "hard.html"};
  for (const std::string& output : outputs) {
    auto [code, message] = failure(convert({"-i", "a.md", "-o", output}));
    EXPECT_EQ(code, "INVALID_INPUT") << output;
    EXPECT_EQ(message, "output file is the input file: " + output);
  }
  auto preview =
      testing::runQuillo({"wechat", "preview", "-i", "a.md", "-o", "link.html"}, runOptions());
  EXPECT_EQ(failure(preview).first, "INVALID_INPUT");
  EXPECT_EQ(testing::readAll(work_.path() + "/a.md"), markdown);
  EXPECT_TRUE(std::filesystem::is_symlink(work_.path() + "/link.html"));
}

// A truly read-only file system needs a mount, so the run happens in a
// private mount namespace (nothing outside the test sees the mount, and it
// goes with the namespace). Where mounting is not allowed the test is skipped.
TEST_F(ConvertFaultsTest, ReadOnlyFileSystemIsAnInternalErrorAndKeepsTheOldFile) {
  work_.write("post.md", "# Title\n\nSome text.\n");
  TempDir mountPoint, results;
  const std::string script = R"(
    mount -t tmpfs -o size=1m tmpfs "$1" || exit 90
    printf kept > "$1/page.html"
    mount -o remount,ro "$1" || exit 90
    cd "$4"
    "$2" wechat convert --input "$3" --output "$1/page.html" > envelope.json
    echo $? > rc
    cat "$1/page.html" > after.html
    ls -A "$1" > entries
  )";
  auto run = testing::runProcess("/usr/bin/unshare",
                                 {"-m", "/bin/sh", "-c", script, "sh", mountPoint.path(),
                                  QUILLO_BINARY, work_.path() + "/post.md", results.path()},
                                 runOptions());
  if (run.exitCode != 0) GTEST_SKIP() << "cannot mount here: " << run.err;

  EXPECT_EQ(testing::readAll(results.path() + "/rc"), "1\n");
  ProcessResult convertRun{1, testing::readAll(results.path() + "/envelope.json"), ""};
  auto [code, message] = failure(convertRun);
  EXPECT_EQ(code, "INTERNAL_ERROR");
  EXPECT_NE(message.find("read-only file system"), std::string::npos) << message;
  EXPECT_EQ(testing::readAll(results.path() + "/after.html"), "kept");
  EXPECT_EQ(testing::readAll(results.path() + "/entries"), "page.html\n");
}

}  // namespace
}  // namespace quillo
