/*
 * Runs a small command tree through execute and checks which hooks and run functions fire, what
 * errors say, and what help, suggestions and completion scripts contain. Each test builds a fresh
 * Tree. Its run functions append to calls, and its output and error streams go to captured
 * descriptors. Tree::run turns the result into an empty string on success or the error text. The
 * root's persistent pre-run hook records the path of the command about to run, so a successful run
 * leaves exactly two entries: hook first, then run. Completion tests hand the generated bash
 * script to a real bash process and read back COMPREPLY.
 */
#include "cli/command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cli/completion.h"
#include "support/capture.h"
#include "support/run_process.h"

namespace quillo::cli {
namespace {

using testing::Capture;

// A small tree in the shape of a real program: a root with global flags and
// a pre-run hook, a leaf, a group with a leaf taking exactly one argument.
struct Tree {
  // Owns the whole tree; children are moved in through addCommand, so tests reach them only
  // through findChild.
  std::unique_ptr<Command> root;
  std::vector<std::string> calls;  // "prerun:<path>", "run:<path>:<args>"
  Capture out, err;

  // The root's three persistent flags are accepted by every descendant. NoArgs makes any stray
  // word an unknown-command error instead of an argument.
  Tree() {
    root = std::make_unique<Command>("tool", "a tool", "A tool.\n\nLong text.");
    root->persistentFlags().addBool("pretty", 0, false, "pretty output");
    root->persistentFlags().addString("config", 0, "", "config file");
    root->persistentFlags().addBool("verbose", 'v', false, "more logs");
    root->setArgs(NoArgs());
    // The hook and the run functions capture this, so a Tree has to stay at the address where it
    // was built; every test keeps it as a local and never moves it.
    root->setPersistentPreRun([this](Command& c, const std::vector<std::string>&) -> Result {
      calls.push_back("prerun:" + c.commandPath());
      return {};
    });
    root->setRun(record());
    // Both streams go to captures so failure tests can assert that nothing was printed at all.
    root->setOut(out.fd());
    root->setErr(err.fd());

    auto version = std::make_unique<Command>("version", "show the version");
    version->setArgs(NoArgs());
    version->setRun(record());
    root->addCommand(std::move(version));

    auto group = std::make_unique<Command>("config", "manage settings");
    group->setArgs(NoArgs());
    group->setRun(record());
    // Only the first word of the use text is the name: findChild("get") finds it, and "<key>"
    // shows up only in the usage line of the help.
    auto get = std::make_unique<Command>("get <key>", "read a setting");
    get->setArgs(ExactArgs(1));
    get->flags().addBool("local", 'l', false, "project file");
    get->flags().addString("format", 'f', "yaml", "output format");
    get->setRun(record());
    group->addCommand(std::move(get));
    root->addCommand(std::move(group));
  }

  // Wraps each argument in angle brackets, so "k" logs as "run:tool config get:<k>". With no
  // arguments the text after the last colon is empty, as in "run:tool version:".
  RunFunc record() {
    return [this](Command& c, const std::vector<std::string>& args) -> Result {
      std::string joined;
      for (const auto& a : args) joined += "<" + a + ">";
      calls.push_back("run:" + c.commandPath() + ":" + joined);
      return {};
    };
  }

  // The error text is the only thing a failing run reports; tests compare it whole.
  std::string run(const std::vector<std::string>& args) {
    auto r = root->execute(args);
    return r ? "" : r.error().text();
  }
};

// Commands are found wherever global flags sit among the words. A flag that takes a value swallows
// the next word, and "--" turns every following word into an argument, even one starting with a
// dash.
TEST(Execute, FindsCommandsAndPersistentFlagsInAnyPosition) {
  struct Case {
    std::vector<std::string> args;
    std::string wantCall;
  };
  const Case cases[] = {
      {{"version"}, "run:tool version:"},
      {{"--pretty", "version"}, "run:tool version:"},
      {{"version", "--pretty"}, "run:tool version:"},
      {{"--config", "version", "version"}, "run:tool version:"},  // a flag value is no command
      {{"-v", "config", "get", "k"}, "run:tool config get:<k>"},
      {{"config", "--config=x", "get", "-l", "k"}, "run:tool config get:<k>"},
      {{"config", "get", "--format", "json", "k"}, "run:tool config get:<k>"},
      {{"config", "get", "--", "-k"}, "run:tool config get:<-k>"},
      {{}, "run:tool:"},
      {{"config"}, "run:tool config:"},
  };
  for (const auto& c : cases) {
    Tree t;
    EXPECT_EQ(t.run(c.args), "");
    // Exactly two calls: the pre-run hook, then the one command that ran; no parent run function
    // fires along the path.
    ASSERT_EQ(t.calls.size(), 2u);
    EXPECT_EQ(t.calls[1], c.wantCall);
    // Derives the hook entry from wantCall. substr drops the 4 characters of "run:" and everything
    // from the last colon on, so "run:tool config get:<k>" gives "prerun:tool config get" and
    // "run:tool:" gives "prerun:tool".
    EXPECT_EQ(t.calls[0], "prerun:" + c.wantCall.substr(4, c.wantCall.rfind(':') - 4));
  }
}

// Parsed values are read through the leaf command, including persistent flags defined on the root.
// "-lv" bundles a local and an inherited short flag.
TEST(Execute, ReadsParsedValuesThroughTheCommand) {
  Tree t;
  Command* get = t.root->findChild("config")->findChild("get");
  ASSERT_EQ(t.run({"config", "get", "-lv", "--format", "json", "--config", "c.yaml", "k"}), "");
  EXPECT_TRUE(get->getBool("local"));
  EXPECT_TRUE(get->getBool("verbose"));
  EXPECT_EQ(get->getString("format"), "json");
  EXPECT_EQ(get->getString("config"), "c.yaml");
  // changed is true only for flags given on the command line, not for ones left at their default.
  EXPECT_TRUE(get->changed("config"));
  EXPECT_FALSE(get->changed("pretty"));
  EXPECT_TRUE(t.root->getBool("verbose"));  // inherited flags are the root's own
}

// Word lookup comes before flag checks, so "foo --bogus" reports the command, while an unknown
// flag ahead of any command word reports the flag. A suggestion is appended only when a name is
// close enough. A local flag of get is unknown to version.
TEST(Execute, FailuresNameTheProblemAndRunNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{"foo"}, "unknown command \"foo\" for \"tool\""},
      {{"verison"}, "unknown command \"verison\" for \"tool\"\n\nDid you mean this?\n\tversion\n"},
      {{"CONF"}, "unknown command \"CONF\" for \"tool\"\n\nDid you mean this?\n\tconfig\n"},
      {{"hel"}, "unknown command \"hel\" for \"tool\""},  // help is never suggested
      {{"--pretty", "foo"}, "unknown command \"foo\" for \"tool\""},
      {{"foo", "--bogus"}, "unknown command \"foo\" for \"tool\""},  // before any flag
      {{""}, "unknown command \"\" for \"tool\""},
      {{"--", "version"}, "unknown command \"version\" for \"tool\""},
      {{"--bogus", "--pretty", "version"}, "unknown flag: --bogus"},
      {{"config", "--pretty", "foo"}, "unknown command \"foo\" for \"tool config\""},
      {{"version", "x"}, "unknown command \"x\" for \"tool version\""},
      {{"config", "get"}, "accepts 1 arg(s), received 0"},
      {{"config", "get", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"config", "get", "-f"}, "flag needs an argument: 'f' in -f"},
      {{"version", "--local"}, "unknown flag: --local"},  // local flags do not travel
  };
  // Every case uses a fresh tree. On failure neither the hook nor any run function is called, and
  // nothing reaches out or err; the message lives only in the returned error.
  for (const auto& c : cases) {
    Tree t;
    EXPECT_EQ(t.run(c.args), c.want);
    EXPECT_TRUE(t.calls.empty()) << c.want;
    EXPECT_EQ(t.out.text(), "");
    EXPECT_EQ(t.err.text(), "");
  }
}

// Pins down how much flag parsing took effect before an error: at the root an unknown word leaves
// pretty unset, a bad flag keeps only the flags before it, and under config the flags were parsed
// before its unknown argument was reported.
TEST(Execute, PrettyStateIsWhatWasParsedBeforeTheFailure) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--pretty", "foo"}, false},  // the unknown word is found before flags
      {{"--bogus", "--pretty", "version"}, false},
      {{"--pretty", "--bogus", "version"}, true},
      {{"config", "--pretty", "foo"}, true},
  };
  for (const auto& [args, want] : cases) {
    Tree t;
    EXPECT_NE(t.run(args), "");
    EXPECT_EQ(t.root->getBool("pretty"), want) << args[0];
  }
}

// A help flag anywhere prints the help of the deepest command found and succeeds, skipping both
// hook and run. This holds when it is bundled as in "-vh" or followed by extra words.
TEST(Execute, HelpFlagPrintsHelpAndRunsNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"config", "get", "--help"},
                                             {"config", "get", "-h", "extra", "words"},
                                             {"--help", "config", "get"},
                                             {"-vh", "config", "get"}}) {
    Tree t;
    EXPECT_EQ(t.run(args), "");
    EXPECT_TRUE(t.calls.empty()) << args[0];
    EXPECT_TRUE(
        t.out.text().starts_with("read a setting\n\nUsage:\n  tool config get <key> [flags]\n"))
        << t.out.text();
    EXPECT_EQ(t.err.text(), "");
  }
}

// help is an ordinary added command, so the pre-run hook fires for "tool help", but the command it
// names does not run. An unknown topic still succeeds and writes its message to out, not err.
TEST(Execute, HelpCommandPrintsTheNamedCommandsHelp) {
  Tree t;
  EXPECT_EQ(t.run({"help", "config", "get"}), "");
  EXPECT_EQ(t.calls, std::vector<std::string>{"prerun:tool help"});
  EXPECT_TRUE(t.out.text().starts_with("read a setting\n")) << t.out.text();

  Tree unknown;
  EXPECT_EQ(unknown.run({"help", "nothing"}), "");
  EXPECT_TRUE(unknown.out.text().starts_with("Unknown help topic \"nothing\"\n"))
      << unknown.out.text();
}

// Commands are listed in the order they were added, with completion and help appended. Flags are
// sorted by name, each command gets its own --help, and string flags show their type and any
// non-empty default. The root shows its long text; the leaf, which has none, shows its short one
// and splits local from inherited flags.
TEST(HelpText, ShowsUsageCommandsLocalAndGlobalFlags) {
  Tree t;
  ASSERT_EQ(t.run({"--help"}), "");  // adds the default commands, as every run does
  EXPECT_EQ(t.out.text(),
            "A tool.\n"
            "\n"
            "Long text.\n"
            "\n"
            "Usage:\n"
            "  tool [flags]\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  version     show the version\n"
            "  config      manage settings\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  help        Help about any command\n"
            "\n"
            "Flags:\n"
            "      --config string   config file\n"
            "  -h, --help            help for tool\n"
            "      --pretty          pretty output\n"
            "  -v, --verbose         more logs\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");

  // helpText can be called directly once a run has added the default commands.
  std::string leaf = t.root->findChild("config")->findChild("get")->helpText();
  EXPECT_EQ(leaf,
            "read a setting\n"
            "\n"
            "Usage:\n"
            "  tool config get <key> [flags]\n"
            "\n"
            "Flags:\n"
            "  -f, --format string   output format (default \"yaml\")\n"
            "  -h, --help            help for get\n"
            "  -l, --local           project file\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n"
            "      --pretty          pretty output\n"
            "  -v, --verbose         more logs\n");
}

// A name is suggested when it is within two edits ignoring case or starts with the typed word
// ignoring case. help is never offered, and an empty word matches nothing. Suggestions follow the
// order the commands were added.
TEST(Suggestions, CloseNamesOrPrefixesIgnoringCase) {
  Tree t;
  // The run adds completion and help, so they can be suggested.
  ASSERT_EQ(t.run({"version"}), "");
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"versoin", {"version"}},  // two edits
      {"VERSION", {"version"}},  // case ignored
      {"vers", {"version"}},     // prefix
      {"c", {"config", "completion"}},
      {"co", {"config", "completion"}},
      {"conpletoin", {}},  // three edits
      {"he", {}},          // help is never offered
      {"", {}},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(suggestionsFor(*t.root, word), want) << word;
  // Once case is ignored, swapping two adjacent letters costs two edits, not one.
  EXPECT_EQ(editDistanceIgnoringCase("wechta", "WeChat"), 2u);
  // Against empty text the distance is the other word's length: three insertions.
  EXPECT_EQ(editDistanceIgnoringCase("", "abc"), 3u);
}

// Commands below the root's children are suggested only on an exact name match ignoring case, and
// are listed by their path below the root.
TEST(Suggestions, DeeperCommandsAreOfferedByTheirExactName) {
  Tree t;
  ASSERT_EQ(t.run({"version"}), "");
  EXPECT_EQ(suggestionsFor(*t.root, "get"), std::vector<std::string>{"config get"});
  EXPECT_EQ(suggestionsFor(*t.root, "GET"), std::vector<std::string>{"config get"});
  EXPECT_EQ(suggestionsFor(*t.root, "ge"), std::vector<std::string>{});  // not a prefix below
  EXPECT_EQ(t.run({"get", "k"}),
            "unknown command \"get\" for \"tool\"\n\nDid you mean this?\n\tconfig get\n");
}

// The hint's text follows the unknown-command error of the command it was set on, after a blank
// line; config has no hint and keeps the plain message.
TEST(Args, AHintFollowsAWordACommandDoesNotTake) {
  Tree t;
  t.root->findChild("version")->setArgsHint([](const Command& c, std::string_view word) {
    return "try " + c.commandPath() + " --file " + std::string(word);
  });
  EXPECT_EQ(t.run({"version", "a.txt"}),
            "unknown command \"a.txt\" for \"tool version\"\n\ntry tool version --file a.txt");
  EXPECT_EQ(t.run({"config", "x"}), "unknown command \"x\" for \"tool config\"");
}

// Runs the bash script's completion function for the words typed so far
// (the last one is being completed) and returns the candidates.
std::string bashComplete(const std::string& script, const std::vector<std::string>& words) {
  // Each word is wrapped in single quotes so empty words survive as array elements.
  std::string array;
  for (const auto& w : words) array += " '" + w + "'";
  // COMP_CWORD is the index of the last word, the one being completed, so words has to hold at
  // least one entry. COMPREPLY is echoed joined by spaces, so no candidates prints just "\n".
  std::string program = script + "\nCOMP_WORDS=(" + array +
                        ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                        "\n__tool_complete\necho \"${COMPREPLY[*]}\"\n";
  // A non-zero exit is recorded as a failure, but the output is still returned so the comparison
  // also shows what bash printed.
  auto result = testing::runProcess("/bin/bash", {"-c", program});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

// After a flag that takes a value, the next word is that value, so "--config config g" offers
// nothing. "-v" takes none, so the following words are still walked as commands. Flags offered
// include the inherited ones along the path.
TEST(Completion, BashScriptCompletesCommandsAndFlagsAlongThePath) {
  Tree t;
  ASSERT_EQ(t.run({"completion", "bash"}), "");
  std::string script = t.out.text();
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(bashComplete(script, {"tool", ""}), "version config completion help\n");
  EXPECT_EQ(bashComplete(script, {"tool", "co"}), "config completion\n");
  EXPECT_EQ(bashComplete(script, {"tool", "--config", "config", "g"}), "\n");  // a value
  EXPECT_EQ(bashComplete(script, {"tool", "-v", "config", "g"}), "get\n");
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "--f"}), "--format\n");
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "--p"}), "--pretty\n");
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "-f", ""}), "\n");  // file names
}

// A completion spec lists fixed words, directories and a suffix. Files in the directories that
// carry the suffix are offered without it, after the fixed words, so toml.fmt becomes "toml" and
// ignored.txt is left out.
TEST(Completion, FlagValuesAndArgumentsCompleteFromWordsAndFiles) {
  Tree t;
  testing::TempDir dir;
  dir.write("formats/toml.fmt", "");
  dir.write("formats/ignored.txt", "");
  Command* get = t.root->findChild("config")->findChild("get");
  // lookup returns the flag itself, so setting completion here changes what the script generated
  // afterwards offers.
  get->flags().lookup("format")->completion = {{"json", "yaml"}, {dir.path() + "/formats"}, ".fmt"};
  get->setArgsCompletion({{"app_id", "theme"}, {}, ""});
  ASSERT_EQ(t.run({"completion", "bash"}), "");
  std::string script = t.out.text();
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "-f", ""}), "json yaml toml\n");
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "--format", "t"}), "toml\n");
  EXPECT_EQ(bashComplete(script, {"tool", "config", "get", "th"}), "theme\n");
  // Other commands keep file name completion for their values.
  EXPECT_EQ(bashComplete(script, {"tool", "--config", ""}), "\n");
}

// For each supported shell the script names the commands and flags of the tree. completionScript
// returns empty text for an unknown shell, while the completion command given one still succeeds
// and prints the supported shells.
TEST(Completion, EveryShellGetsAScriptNamingTheTree) {
  Tree t;
  // The run adds the default commands before any script is generated.
  ASSERT_EQ(t.run({"version"}), "");
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    std::string script = completionScript(*t.root, shell);
    for (const char* word : {"config", "get", "version", "format", "verbose"}) {
      EXPECT_NE(script.find(word), std::string::npos) << shell << " lacks " << word;
    }
  }
  EXPECT_EQ(completionScript(*t.root, "tcsh"), "");
  // An unsupported shell gets the list of supported ones.
  EXPECT_EQ(t.run({"completion", "tcsh"}), "");
  EXPECT_NE(t.out.text().find("  powershell  "), std::string::npos) << t.out.text();
}

}  // namespace
}  // namespace quillo::cli
