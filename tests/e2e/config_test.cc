// The configuration commands end to end: init, config path/get/set/list and
// how the loaded configuration reaches them, in a temporary home and working
// directory with none of the machine's settings taking part.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/config_template.h"
#include "support/fresh_home.h"
#include "support/run_process.h"

namespace quillo {
namespace {

using testing::ProcessResult;
using testing::kConfigTemplate;
using testing::readAll;

// Compact success envelope with data spliced in as raw JSON text, so callers pass
// already-serialized JSON; the trailing newline is part of it.
std::string ok(const std::string& data) {
  return "{\"ok\":true,\"data\":" + data + ",\"error\":null}\n";
}

// Compact failure envelope; message is inserted verbatim, so quotes inside it must already be
// escaped, as \\\" in the C++ literal.
std::string fail(const std::string& code, const std::string& message) {
  return "{\"ok\":false,\"data\":null,\"error\":{\"code\":\"" + code + "\",\"message\":\"" +
         message + "\"}}\n";
}

// Returns the permission bits of path, including the setuid, setgid and sticky bits kept by the
// 07777 mask; a failed stat is recorded as a test failure.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ConfigE2ETest : public testing::FreshHome {
 protected:
  // Layers env_ onto the fixture's options, then checks two rules for every config test: stderr
  // stays empty and the exit code is 0 exactly when stdout begins with {"ok":true.
  ProcessResult run(const std::vector<std::string>& args) {
    testing::ProcessOptions options = runOptions();
    for (const auto& [name, value] : env_) options.env[name] = value;
    ProcessResult r = testing::runQuillo(args, options);
    // Nothing but group help ever goes to standard error.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, r.out.starts_with("{\"ok\":true") ? 0 : 1) << r.out;
    return r;
  }

  // The user-level directory under the temporary home; userPath is the config.yaml inside it.
  std::string userDir() const { return home_.path() + "/.quillo"; }
  std::string userPath() const { return userDir() + "/config.yaml"; }

  // Extra environment for each later run() in the same test; entries stay set until the test ends.
  std::map<std::string, std::optional<std::string>> env_;
};

// First init writes the template as 0600 in a 0700 directory; a second init without --force
// reports created false with a note and leaves the file alone; --force writes the template again.
TEST_F(ConfigE2ETest, InitWritesTheTemplateOnce) {
  const std::string path = userPath();
  EXPECT_EQ(run({"init"}).out, ok("{\"created\":true,\"created_files\":[\"" + path +
                                  "\"],\"path\":\"" + path + "\"}"));
  EXPECT_EQ(readAll(path), kConfigTemplate);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(userDir()), 0700u);

  // Replaces the template with user content, so the second init can be shown not to overwrite it.
  home_.write(".quillo/config.yaml", "wechat:\n  app_id: mine\n");
  EXPECT_EQ(run({"init"}).out,
            ok("{\"created\":false,\"created_files\":[],\"note\":\"config file already exists; use "
               "--force to overwrite\",\"path\":\"" +
               path + "\"}"));
  EXPECT_EQ(readAll(path), "wechat:\n  app_id: mine\n");

  EXPECT_EQ(run({"init", "--force"}).out, ok("{\"created\":true,\"created_files\":[\"" + path +
                                             "\"],\"path\":\"" + path + "\"}"));
  EXPECT_EQ(readAll(path), kConfigTemplate);
}

// --local writes under the working directory and reports the path relative to it.
TEST_F(ConfigE2ETest, InitLocalCreatesTheProjectFile) {
  EXPECT_EQ(run({"init", "--local"}).out,
            ok("{\"created\":true,\"created_files\":[\".quillo/config.yaml\"],\"path\":\".quillo/"
               "config.yaml\"}"));
  EXPECT_EQ(readAll(work_.path() + "/.quillo/config.yaml"), kConfigTemplate);
  EXPECT_EQ(modeOf(work_.path() + "/.quillo"), 0700u);
  EXPECT_EQ(modeOf(work_.path() + "/.quillo/config.yaml"), 0600u);
}

// get trims spaces and tabs around the key, matches names case-sensitively (Wechat gives null),
// and answers null rather than an error for keys with empty parts, unlike set.
TEST_F(ConfigE2ETest, GetReadsTheMergedStoreWithYamlTypes) {
  struct Case {
    std::string key;
    std::string value;  // JSON
  };
  const Case defaults[] = {
      {"wechat.default_author", "\"quillo\""},
      {"  wechat.default_author\t", "\"quillo\""},
      {"wechat.app_id", "null"},
      {"wechat", "{\"default_author\":\"quillo\",\"default_theme\":\"default\"}"},
      {"output", "{\"pretty\":false,\"quiet\":false}"},
      {"Wechat.default_author", "null"},
      {"wechat.", "null"},
      {"a..b", "null"},
      {".", "null"},
  };
  for (const Case& c : defaults) {
    // Mirrors the trimming to get the echoed key, e.g. "  wechat.default_author\t" becomes
    // "wechat.default_author".
    std::string trimmed = c.key.substr(c.key.find_first_not_of(" \t"));
    trimmed = trimmed.substr(0, trimmed.find_last_not_of(" \t") + 1);
    EXPECT_EQ(run({"config", "get", c.key}).out,
              ok("{\"key\":\"" + trimmed + "\",\"value\":" + c.value + "}"))
        << c.key;
  }

  // get keeps YAML types: 12345 stays a number, 1.5 a float, yes a string rather than a boolean,
  // and the mixed list as is, all merged with the built-in default_author and default_theme.
  // config list, by contrast, shows only the record's known fields, filling missing ones with ""
  // and dropping flag, list and ratio.
  home_.write(".quillo/config.yaml",
              "wechat:\n  app_id: 12345\n  ratio: 1.5\n  flag: yes\n  list: [1, \"2\"]\n"
              "output:\n  pretty: true\n");
  EXPECT_EQ(
      run({"config", "get", "wechat"}).out,
      ok("{\"key\":\"wechat\",\"value\":{\"app_id\":12345,\"default_author\":\"quillo\","
         "\"default_theme\":\"default\",\"flag\":\"yes\",\"list\":[1,\"2\"],\"ratio\":1.5}}"));
  EXPECT_EQ(run({"config", "get", "output.pretty"}).out,
            ok("{\"key\":\"output.pretty\",\"value\":true}"));
  // A number where the record wants text decodes to its digits.
  EXPECT_EQ(run({"config", "list"}).out,
            ok("{\"output\":{\"pretty\":true,\"quiet\":false},\"wechat\":{\"access_token\":\"\","
               "\"app_id\":\"12345\",\"app_secret\":\"\",\"default_author\":\"quillo\","
               "\"default_theme\":\"default\"}}"));
}

// Masking as expected here: the nine-character "abcdefghi" shows its first and last four
// characters around eight stars, while the eight-digit token shows eight stars only; the same
// holds for a single key, a whole section and the list.
TEST_F(ConfigE2ETest, SecretsAreMaskedEverywhereTheyAreShown) {
  home_.write(".quillo/config.yaml",
              "wechat:\n  app_secret: abcdefghi\n  access_token: 12345678\n");
  EXPECT_EQ(run({"config", "get", "wechat.app_secret"}).out,
            ok("{\"key\":\"wechat.app_secret\",\"value\":\"abcd********fghi\"}"));
  // The token is the YAML number 12345678: masked by its digits all the same.
  EXPECT_EQ(run({"config", "get", "wechat.access_token"}).out,
            ok("{\"key\":\"wechat.access_token\",\"value\":\"********\"}"));
  EXPECT_EQ(run({"config", "get", "wechat"}).out,
            ok("{\"key\":\"wechat\",\"value\":{\"access_token\":\"********\",\"app_secret\":"
               "\"abcd********fghi\",\"default_author\":\"quillo\",\"default_theme\":"
               "\"default\"}}"));
  EXPECT_EQ(run({"config", "list"}).out,
            ok("{\"output\":{\"pretty\":false,\"quiet\":false},\"wechat\":{\"access_token\":"
               "\"********\",\"app_id\":\"\",\"app_secret\":\"abcd********fghi\","
               "\"default_author\":\"quillo\",\"default_theme\":\"default\"}}"));
}

// set writes YAML with four-space indentation and sorted keys, creating the user file as 0600 in a
// 0700 directory when none exists.
TEST_F(ConfigE2ETest, SetWritesTextThatLoadingReadsBack) {
  const std::string path = userPath();
  EXPECT_EQ(run({"config", "set", "wechat.app_id", "wx1"}).out,
            ok("{\"key\":\"wechat.app_id\",\"path\":\"" + path + "\",\"updated\":true}"));
  EXPECT_EQ(readAll(path), "wechat:\n    app_id: wx1\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(userDir()), 0700u);

  // The key is trimmed; the value is stored as the text "true", quoted in the file so it stays a
  // string, which get returns as a string.
  run({"config", "set", " output.pretty ", "true"});
  EXPECT_EQ(readAll(path), "output:\n    pretty: \"true\"\nwechat:\n    app_id: wx1\n");
  EXPECT_EQ(run({"config", "get", "output.pretty"}).out,
            ok("{\"key\":\"output.pretty\",\"value\":\"true\"}"));
  // The list decodes the text as a boolean; envelopes stay compact.
  EXPECT_EQ(run({"config", "list"}).out,
            ok("{\"output\":{\"pretty\":true,\"quiet\":false},\"wechat\":{\"access_token\":\"\","
               "\"app_id\":\"wx1\",\"app_secret\":\"\",\"default_author\":\"quillo\","
               "\"default_theme\":\"default\"}}"));

  // The template loses its comments on the first edit.
  ASSERT_EQ(run({"init", "--local"}).exitCode, 0);
  // Editing the project file rewrites the whole template: its comments go, every key stays in
  // sorted order, and empty strings become "".
  EXPECT_EQ(run({"config", "set", "--local", "wechat.default_theme", "dark"}).out,
            ok("{\"key\":\"wechat.default_theme\",\"path\":\".quillo/config.yaml\",\"updated\":"
               "true}"));
  EXPECT_EQ(readAll(work_.path() + "/.quillo/config.yaml"),
            "output:\n    pretty: false\n    quiet: false\nwechat:\n    access_token: \"\"\n"
            "    app_id: \"\"\n    app_secret: \"\"\n    default_author: quillo\n"
            "    default_theme: dark\n");
}

// Loading could never reach such a key by its dotted name: refused, and
// the file left as it was.
TEST_F(ConfigE2ETest, SetRefusesKeysWithEmptyParts) {
  // The file is reset to empty for each key and must still be empty after the refusal.
  for (const std::string key : {"a..b", ".", "wechat."}) {
    home_.write(".quillo/config.yaml", "");
    EXPECT_EQ(run({"config", "set", key, "v"}).out,
              fail("INVALID_INPUT", "invalid key \\\"" + key + "\\\": a part of it is empty"));
    EXPECT_EQ(readAll(userPath()), "") << key;
  }
}

TEST_F(ConfigE2ETest, BadArgumentsAreInvalidInput) {
  // "k" plus 256 ".k" gives 257 parts, one past the limit.
  std::string deepKey = "k";
  for (int i = 0; i < 256; ++i) deepKey += ".k";
  // " " and the ideographic space U+3000 both trim to nothing, so the tool's trimming covers
  // Unicode spaces as well; the argument-count messages come from the command parser.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"config", "set", " ", "x"}, "key is required"},
      {{"config", "get", "\u3000"}, "key is required"},
      {{"config", "set", "a", "b", "c"}, "accepts 2 arg(s), received 3"},
      {{"config", "get"}, "accepts 1 arg(s), received 0"},
      // One part more than levels of mapping the file may nest.
      {{"config", "set", deepKey, "x"}, "key is nested deeper than 256 levels"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(run(args).out, fail("INVALID_INPUT", message)) << args.back();
  }
  // None of the refused commands may create the user directory.
  struct stat st;
  EXPECT_NE(stat(userDir().c_str(), &st), 0) << "nothing may be written";
}

// Integers outside the 64-bit range keep their exact digits; the hex value 0x10000000000000000
// comes back as decimal 18446744073709551616.
TEST_F(ConfigE2ETest, IntegersBeyond64BitsKeepTheirDigits) {
  home_.write(".quillo/config.yaml",
              "wechat:\n  app_id: 12345678901234567890\n"
              "big: [0x10000000000000000, -99999999999999999999]\n");
  EXPECT_EQ(run({"config", "get", "big"}).out,
            ok("{\"key\":\"big\",\"value\":[18446744073709551616,-99999999999999999999]}"));
  EXPECT_EQ(run({"config", "get", "wechat.app_id"}).out,
            ok("{\"key\":\"wechat.app_id\",\"value\":12345678901234567890}"));
  // Where the record wants text, the digits are the text.
  EXPECT_EQ(nlohmann::json::parse(run({"config", "list"}).out)["data"]["wechat"]["app_id"],
            "12345678901234567890");
  // Rewriting the file for another key keeps them as they were.
  run({"config", "set", "wechat.default_theme", "dark"});
  // Rewriting reformats (hex to decimal, flow list to block list, four-space indent) but keeps
  // every digit.
  EXPECT_EQ(readAll(userPath()),
            "big:\n    - 18446744073709551616\n    - -99999999999999999999\nwechat:\n"
            "    app_id: 12345678901234567890\n    default_theme: dark\n");
  // A value set as text stays text.
  run({"config", "set", "n", "12345678901234567890"});
  // set stores its value as text, so even a number-looking value is returned quoted.
  EXPECT_EQ(run({"config", "get", "n"}).out,
            ok("{\"key\":\"n\",\"value\":\"12345678901234567890\"}"));
}

// Precedence from lowest: built-in defaults, user file, project file, environment; here
// default_theme goes default, user, project, while app_id and default_author come from the user
// file.
TEST_F(ConfigE2ETest, LayersTakePrecedenceInOrder) {
  home_.write(".quillo/config.yaml",
              "wechat:\n  app_id: user-id\n  default_author: user-author\n  default_theme: user\n");
  work_.write(".quillo/config.yaml", "wechat:\n  default_theme: project\n");
  work_.write("explicit.yaml", "wechat:\n  default_author: explicit-author\n");

  EXPECT_EQ(run({"config", "get", "wechat"}).out,
            ok("{\"key\":\"wechat\",\"value\":{\"app_id\":\"user-id\",\"default_author\":"
               "\"user-author\",\"default_theme\":\"project\"}}"));
  // loaded_files is in load order, user then project, while path always names the user file.
  EXPECT_EQ(run({"config", "path"}).out,
            ok("{\"exists\":true,\"loaded_files\":[\"" + userPath() +
               "\",\".quillo/config.yaml\"],\"path\":\"" + userPath() + "\"}"));

  // An explicit file replaces both files; config path still names the user file.
  EXPECT_EQ(run({"--config", "explicit.yaml", "config", "get", "wechat"}).out,
            ok("{\"key\":\"wechat\",\"value\":{\"default_author\":\"explicit-author\","
               "\"default_theme\":\"default\"}}"));
  // The global --config is also accepted after the subcommand words.
  EXPECT_EQ(
      run({"config", "path", "--config", "explicit.yaml"}).out,
      ok("{\"exists\":true,\"loaded_files\":[\"explicit.yaml\"],\"path\":\"" + userPath() + "\"}"));

  // The environment wins over every file; an empty variable counts as unset.
  env_["WECHAT_THEME"] = "env-theme";
  // An empty WECHAT_APP_ID leaves the file's user-id in place, while WECHAT_THEME sets
  // wechat.default_theme.
  env_["WECHAT_APP_ID"] = "";
  EXPECT_EQ(run({"config", "get", "wechat"}).out,
            ok("{\"key\":\"wechat\",\"value\":{\"app_id\":\"user-id\",\"default_author\":"
               "\"user-author\",\"default_theme\":\"env-theme\"}}"));
  // The environment also wins over an explicit --config file.
  EXPECT_EQ(run({"--config", "explicit.yaml", "config", "get", "wechat.default_theme"}).out,
            ok("{\"key\":\"wechat.default_theme\",\"value\":\"env-theme\"}"));
}

// Both a missing file and a directory given to --config are CONFIG_ERROR for list and get, yet
// config path answers exists false without loaded_files, and version still exits 0.
TEST_F(ConfigE2ETest, MissingExplicitFileIsAConfigErrorOnlyWhereConfigurationIsNeeded) {
  work_.write("adir/file", "");
  for (const std::string name : {"missing.yaml", "adir"}) {
    std::string message = "config file not found: " + name;
    EXPECT_EQ(run({"--config", name, "config", "list"}).out, fail("CONFIG_ERROR", message));
    EXPECT_EQ(run({"--config", name, "config", "get", "wechat"}).out,
              fail("CONFIG_ERROR", message));
    EXPECT_EQ(run({"--config", name, "config", "path"}).out,
              ok("{\"exists\":false,\"path\":\"" + userPath() + "\"}"));
    EXPECT_EQ(run({"--config", name, "version"}).exitCode, 0);
  }
}

TEST_F(ConfigE2ETest, BrokenFilesAreReportedAndLeftUntouched) {
  // a0 holds ten scalars and each a_i lists ten aliases of a_{i-1}, so a_i expands to 10^(i+1)
  // scalars and a9 to 10^10; the loader rejects the expansion.
  std::string aliasBomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    aliasBomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) aliasBomb += (k ? ", *a" : "*a") + std::to_string(i - 1);
    aliasBomb += "]\n";
  }
  const std::string path = userPath();
  struct Case {
    std::string name, content, message;
  };
  // The binary case passes an explicit length of 9 because the literal holds NUL bytes that would
  // otherwise end the string early.
  const Case cases[] = {
      {"not YAML", "wechat: [\n", "line 2, column 1: end of sequence flow not found"},
      {"tabs", "wechat:\n\tapp_id: x\n", "line 2, column 8: illegal map value"},
      {"duplicate keys", "wechat:\n  app_id: a\n  app_id: b\n",
       "line 3, column 3: duplicate key \\\"app_id\\\""},
      {"alias bomb", aliasBomb, "line 5, column 45: aliases expand to too many nodes"},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00\x00",
                   9),
       "line 1: control character 0x7f is not allowed"},
      {"not a mapping", "just text\n", "the top level is a text, not a mapping"},
  };
  for (const Case& c : cases) {
    home_.write(".quillo/config.yaml", c.content);
    // Commands that read configuration prefix the parser message with "load config <path>: ",
    // while set, which parses the file to edit it, uses "parse config <path>: ".
    std::string loadError = "load config " + path + ": " + c.message;
    EXPECT_EQ(run({"config", "list"}).out, fail("CONFIG_ERROR", loadError)) << c.name;
    EXPECT_EQ(run({"config", "get", "wechat.app_id"}).out, fail("CONFIG_ERROR", loadError))
        << c.name;
    EXPECT_EQ(run({"config", "path"}).out, ok("{\"exists\":true,\"path\":\"" + path + "\"}"))
        << c.name;
    EXPECT_EQ(run({"version"}).exitCode, 0) << c.name;
    EXPECT_EQ(run({"config", "set", "wechat.app_id", "x"}).out,
              fail("CONFIG_ERROR", "parse config " + path + ": " + c.message))
        << c.name;
    // A refused set must leave the broken bytes exactly as they were.
    EXPECT_EQ(readAll(path), c.content) << c.name;
  }
  // init needs no loaded configuration, so it can replace a broken file.
  EXPECT_EQ(run({"init", "--force"}).exitCode, 0);
  EXPECT_EQ(readAll(path), kConfigTemplate);
}

// With a broken file the fallback is built-in defaults only: the environment credentials are
// ignored, so draft create fails with WECHAT_AUTH_ERROR even though both variables are set.
TEST_F(ConfigE2ETest, BrokenFileMeansTheFallbackWithoutEnvironmentCredentials) {
  home_.write(".quillo/config.yaml", "wechat: [\n");
  work_.write("post.md", "# Title\n\nBody.\n");
  env_["WECHAT_APP_ID"] = "wx-from-env";
  env_["WECHAT_APP_SECRET"] = "secret-from-env";
  ProcessResult r =
      run({"wechat", "draft", "create", "--title", "T", "--markdown-file", "post.md"});
  auto envelope = nlohmann::json::parse(r.out);
  EXPECT_EQ(envelope["error"]["code"], "WECHAT_AUTH_ERROR") << r.out;
  EXPECT_EQ(envelope["error"]["message"], "missing wechat app_id or app_secret") << r.out;
  // No load result: no user path to point at.
  EXPECT_EQ(envelope["error"]["details"]["config_path"], "") << r.out;
}

TEST_F(ConfigE2ETest, ConvertRunsOnTheFallbackWhenTheFileIsBroken) {
  env_["WECHAT_THEME"] = "minimal";
  // Returns the theme field as JSON text, so the expectations compare against quoted strings.
  auto themeOf = [&](std::vector<std::string> args) {
    ProcessResult r = run(args);
    auto envelope = nlohmann::json::parse(r.out);
    EXPECT_EQ(envelope["ok"], true) << r.out;
    return envelope["data"]["theme"].dump();
  };
  work_.write("post.md", "# Title\n\nBody.\n");
  const std::vector<std::string> convert = {"wechat", "convert", "--input", "post.md"};

  // A sound configuration: the environment names the theme.
  EXPECT_EQ(themeOf(convert), "\"minimal\"");

  // A broken one: built-in defaults only, the environment unseen; a flag still wins.
  home_.write(".quillo/config.yaml", "wechat:\n\tdefault_theme: x\n");
  // Tab indentation breaks the file, as in the tabs case above, so WECHAT_THEME goes unseen and
  // the built-in theme applies.
  EXPECT_EQ(themeOf(convert), "\"default\"");
  std::vector<std::string> withFlag = convert;
  withFlag.insert(withFlag.end(), {"--theme", "minimal"});
  EXPECT_EQ(themeOf(withFlag), "\"minimal\"");
  // The same broken file still makes config list fail, while convert carries on.
  EXPECT_EQ(nlohmann::json::parse(run({"config", "list"}).out)["error"]["code"], "CONFIG_ERROR");
}

}  // namespace
}  // namespace quillo
