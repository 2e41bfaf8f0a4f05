// The command line end to end: the built program's exact stdout, stderr and
// exit code for the run cycle's paths.
#include <gtest/gtest.h>

#include <regex>

#include "app/version.h"
#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using testing::ProcessResult;

// Runs quillo in an empty home and working directory, so no configuration
// file of the machine takes part.
class CliTest : public testing::FreshHome {
 protected:
  // Launches the built binary with the fixture's runOptions(), so home and working directory are
  // the fresh temporary ones; only the completion and closed-stdout tests bypass it to run a
  // shell.
  ProcessResult run(const std::vector<std::string>& args) {
    return testing::runQuillo(args, runOptions());
  }

  // Builds the exact compact INVALID_INPUT envelope, ending in one newline; message is spliced in
  // verbatim, so callers pass it already JSON-escaped, e.g. \" for a quote and \\xff for a literal
  // backslash.
  std::string failure(const std::string& message) {
    return "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"INVALID_INPUT\",\"message\":\"" +
           message + "\"}}\n";
  }

  // Same envelope indented two spaces per level, as printed once --pretty has been parsed before
  // the failure; exact comparison also pins the key order ok, data, error.
  std::string prettyFailure(const std::string& message) {
    return "{\n  \"ok\": false,\n  \"data\": null,\n  \"error\": {\n    \"code\": "
           "\"INVALID_INPUT\",\n    \"message\": \"" +
           message + "\"\n  }\n}\n";
  }
};

// The expected data comes from app::version::Get() linked into the test itself, so the binary and
// the test must carry the same build values.
TEST_F(CliTest, VersionPrintsTheBuildValuesCompactly) {
  app::version::Info info = app::version::Get();
  ProcessResult r = run({"version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"ok\":true,\"data\":{\"name\":\"quillo\",\"version\":\"" + info.Version +
                       "\",\"commit\":\"" + info.Commit + "\",\"date\":\"" + info.Date +
                       "\"},\"error\":null}\n");
  EXPECT_EQ(info.Version, "0.1.0");
  // Commit is either seven lowercase hex digits or the word unknown; Date is UTC to the second
  // with a trailing Z.
  EXPECT_TRUE(std::regex_match(info.Commit, std::regex("[0-9a-f]{7}|unknown"))) << info.Commit;
  EXPECT_TRUE(std::regex_match(info.Date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << info.Date;
}

TEST_F(CliTest, GlobalFlagsWorkBeforeOrAfterTheCommandWords) {
  std::string compact = run({"version"}).out;
  std::string pretty = run({"--pretty", "version"}).out;
  // Pretty output must differ from compact, or the cases below could not tell the two apart.
  EXPECT_NE(compact, pretty);
  EXPECT_TRUE(pretty.starts_with("{\n  \"ok\": true,\n  \"data\": {\n    \"name\": \"quillo\",\n"))
      << pretty;
  // Each case pairs arguments with the expected stdout: --pretty and --pretty=true match pretty,
  // --pretty=false stays compact, and the other global flags, even --config naming a missing file,
  // change nothing, whether before or after the command word.
  const std::pair<std::vector<std::string>, std::string*> cases[] = {
      {{"version", "--pretty"}, &pretty},
      {{"version", "--pretty=true"}, &pretty},
      {{"--pretty=false", "version"}, &compact},
      {{"--trace-id", "abc", "--no-color", "version"}, &compact},
      {{"version", "--trace-id=abc", "-v"}, &compact},
      {{"--quiet", "--verbose", "version"}, &compact},
      {{"--config", "does-not-exist.yaml", "version"}, &compact},
  };
  // args[0] is streamed only to tell the failing case apart.
  for (const auto& [args, want] : cases) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_EQ(r.out, *want) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
}

TEST_F(CliTest, ConfigurationNeitherStopsVersionNorPrettyPrints) {
  std::string compact = run({"version"}).out;
  // The first file asks for pretty output and the second is not valid YAML; neither may alter
  // version's compact output or exit code.
  for (const char* content : {"output:\n  pretty: true\n", "wechat: [unclosed\n\t:::\n"}) {
    std::string path = work_.write("config.yaml", content);
    ProcessResult r = run({"--config", path, "version"});
    EXPECT_EQ(r.exitCode, 0) << content;
    EXPECT_EQ(r.out, compact) << content;
    EXPECT_EQ(r.err, "") << content;
  }
}

// Every parse failure exits 1 with a single envelope on stdout and an empty stderr. Whether it is
// pretty depends on whether --pretty was parsed before the failing token:
// {"--pretty","--bogus",...} is pretty, {"--bogus","--pretty",...} compact.
TEST_F(CliTest, CommandLineFailuresGiveOneEnvelopeAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Near misses such as wechta and ver get a suggestion, "--" ends flag parsing so the word
  // version after it becomes an unknown command, and an empty argument is an unknown command named
  // "".
  const Case cases[] = {
      {{"foo"}, failure(R"(unknown command \"foo\" for \"quillo\")")},
      {{"wechta"},
       failure(R"(unknown command \"wechta\" for \"quillo\"\n\nDid you mean this?\n\twechat\n)")},
      {{"ver"},
       failure(R"(unknown command \"ver\" for \"quillo\"\n\nDid you mean this?\n\tversion\n)")},
      // The unknown word is found before --pretty is parsed.
      {{"--pretty", "foo"}, failure(R"(unknown command \"foo\" for \"quillo\")")},
      {{"wechat", "--pretty", "foo"},
       prettyFailure(R"(unknown command \"foo\" for \"quillo wechat\")")},
      {{"wechat", "draft", "x"}, failure(R"(unknown command \"x\" for \"quillo wechat draft\")")},
      {{"--bogus", "--pretty", "version"}, failure("unknown flag: --bogus")},
      {{"--pretty", "--bogus", "version"}, prettyFailure("unknown flag: --bogus")},
      {{"version", "extra"}, failure(R"(unknown command \"extra\" for \"quillo version\")")},
      {{"version", "-x"}, failure("unknown shorthand flag: 'x' in -x")},
      {{"version", "-vx"}, failure("unknown shorthand flag: 'x' in -x")},
      {{"version", "--config"}, failure("flag needs an argument: --config")},
      {{"version", "---pretty"}, failure("bad flag syntax: ---pretty")},
      {{"version", "--pretty=maybe"},
       failure(R"(invalid argument \"maybe\" for \"--pretty\" flag: strconv.ParseBool: )"
               R"(parsing \"maybe\": invalid syntax)")},
      {{"version", "-v=2"},
       failure(R"(invalid argument \"2\" for \"-v, --verbose\" flag: strconv.ParseBool: )"
               R"(parsing \"2\": invalid syntax)")},
      {{""}, failure(R"(unknown command \"\" for \"quillo\")")},
      {{"version", ""}, failure(R"(unknown command \"\" for \"quillo version\")")},
      {{"--", "version"}, failure(R"(unknown command \"version\" for \"quillo\")")},
      // Bytes that are not UTF-8 are escaped by the message and by the encoder.
      {{"\xff"}, failure(R"(unknown command \"\\xff\" for \"quillo\")")},
      {{"version", "--\xff"}, failure(R"(unknown flag: --\ufffd)")},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "") << c.out;
  }
}

// Arguments alternate w0, --pretty, w2, --pretty, and so on; under version every flag is parsed
// before the extra words are rejected, so the envelope is pretty even though w0 comes before the
// first --pretty.
TEST_F(CliTest, ThousandsOfArgumentsStillGiveOneEnvelope) {
  std::vector<std::string> args{"version"};
  for (int i = 0; i < 5000; ++i) args.push_back(i % 2 ? "--pretty" : "w" + std::to_string(i));
  ProcessResult r = run(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, prettyFailure(R"(unknown command \"w0\" for \"quillo version\")"));

  // Five thousand repeated -v flags ahead of the command are accepted and version still succeeds.
  std::vector<std::string> flags(5000, "-v");
  flags.push_back("version");
  r = run(flags);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("{\"ok\":true,")) << r.out;
}

// Commands that only group others (the root, wechat, wechat draft) print their help to stderr,
// leave stdout empty and exit 0; each head is the expected opening of that help.
TEST_F(CliTest, GroupCommandsPrintHelpOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string head;
  };
  const Case cases[] = {
      {{}, "quillo 是一个面向大语言模型 Agent、自动化脚本和开发者的本地 CLI 工具箱。\n\n"},
      {{"--pretty"}, "quillo 是一个面向大语言模型 Agent"},
      {{"wechat"},
       "微信公众号能力：convert / draft / publish\n\nUsage:\n  quillo wechat [flags]\n"},
      {{"wechat", "draft"},
       "微信公众号草稿：create / list / get / update / delete\n\nUsage:\n  quillo wechat draft "
       "[flags]\n"},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.head)) << r.err;
  }
  // Substring checks on the root help pin the command list, the global flags and their column
  // padding.
  ProcessResult root = run({});
  for (const char* part :
       {"Available Commands:", "  version     输出版本信息（JSON）",
        "  wechat      微信公众号能力：convert / draft / publish",
        "Flags:", "      --config string     指定配置文件路径（覆盖默认搜索）",
        "  -v, --verbose           输出 debug 级别日志到 stderr",
        "Use \"quillo [command] --help\" for more information about a command."}) {
    EXPECT_NE(root.err.find(part), std::string::npos) << part;
  }
}

// Help that is asked for, by --help, -h or the help command, goes to stdout instead, with an empty
// stderr, and subcommand help lists the inherited global flags.
TEST_F(CliTest, RequestedHelpGoesToStandardOutput) {
  const std::vector<std::string> cases[] = {
      {"wechat", "--help"}, {"wechat", "-h"}, {"help", "wechat"}, {"--pretty", "wechat", "--help"}};
  for (const auto& args : cases) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("微信公众号能力：convert / draft / publish\n\nUsage:\n"))
        << r.out;
    EXPECT_NE(r.out.find("Global Flags:\n      --config string"), std::string::npos) << r.out;
  }
  ProcessResult version = run({"version", "--help"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("输出版本信息（JSON）\n\nUsage:\n  quillo version [flags]\n"))
      << version.out;
}

TEST_F(CliTest, CompletionScriptsNameTheCommandsAndFlags) {
  // Every script, for each of the four shells, must mention each command and flag word listed.
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    ProcessResult r = run({"completion", shell});
    EXPECT_EQ(r.exitCode, 0) << shell;
    EXPECT_EQ(r.err, "") << shell;
    for (const char* word : {"version", "wechat", "draft", "pretty", "trace-id"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << shell << " lacks " << word;
    }
  }
  // The bash script works: it completes the subcommands of `wechat`.
  ProcessResult script = run({"completion", "bash"});
  // Sources the generated bash script in a fresh bash, sets the words to "quillo wechat d" with
  // the cursor on word 2, calls the completion function and echoes its replies; draft must be the
  // only one.
  ProcessResult r = testing::runProcess(
      "/bin/bash", {"-c", script.out + "\nCOMP_WORDS=(quillo wechat d); COMP_CWORD=2\n"
                                       "__quillo_complete; echo \"${COMPREPLY[*]}\""});
  EXPECT_EQ(r.out, "draft\n") << r.err;
}

TEST_F(CliTest, ClosedStandardOutputEndsWithExitOne) {
  // $0 in the script is QUILLO_BINARY, and >&- closes descriptor 1 before exec, so writing the
  // envelope fails; the run must still exit 1 with nothing on stderr.
  ProcessResult r =
      testing::runProcess("/bin/sh", {"-c", "exec \"$0\" version >&-", QUILLO_BINARY});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace quillo
