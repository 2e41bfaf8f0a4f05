/*
 * Exercises the functions that write configuration files. CreateFile writes the template, and
 * SetValue rewrites a whole file with one dotted key set. Each test runs in ConfigEnvTest's fresh
 * home and working folder, so paths under home_ and work_ start empty and relative paths resolve
 * in work_. The checks cover owner-only modes for files and their folders, the exact YAML written
 * back, refusals that leave the file as it was, depth limits, symbolic and hard links, permission
 * cases run as an ordinary user, and forked writers racing on one file.
 */
#include "config/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "config/known_keys.h"
#include "config/loader.h"
#include "config/yaml_reader.h"
#include "env_fixture.h"
#include "node_printer.h"
#include "support/config_template.h"
#include "support/unprivileged.h"
#include "yaml/reader.h"

namespace quillo::config {
namespace {

using testing::kConfigTemplate;
using testing::readAll;

// Masking with 07777 keeps permission, setuid, setgid and sticky bits and drops the file-type
// bits, so results compare with plain modes like 0600.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

using FileWriterTest = ConfigEnvTest;

// CreateFile reports whether it wrote. It makes missing parent folders 0700 and the file 0600,
// leaves an existing file alone unless forced, and a forced write replaces the content and resets
// the mode.
TEST_F(FileWriterTest, CreateFileWritesTheTemplateOnceUnlessForced) {
  std::string path = home_.path() + "/new/dir/config.yaml";
  auto created = CreateFile(path, false);
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_TRUE(*created);
  EXPECT_EQ(readAll(path), kConfigTemplate);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(home_.path() + "/new"), 0700u);
  EXPECT_EQ(modeOf(home_.path() + "/new/dir"), 0700u);

  // The template loads as the defaults.
  auto loaded = Load(path);
  // Load gives both the decoded Config and the key store K.
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->Config.WeChat.DefaultAuthor, "quillo");

  // Content unlike the template, plus a looser mode, shows that an unforced call touches neither.
  home_.write("new/dir/config.yaml", "edited: yes\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  created = CreateFile(path, false);
  ASSERT_TRUE(created);
  EXPECT_FALSE(*created);
  EXPECT_EQ(readAll(path), "edited: yes\n");

  created = CreateFile(path, true);
  ASSERT_TRUE(created);
  EXPECT_TRUE(*created);
  EXPECT_EQ(readAll(path), kConfigTemplate);
  EXPECT_EQ(modeOf(path), 0600u);  // it is made to hold secrets
}

// A file and folder that hold secrets end owner-only, whatever they were.
TEST_F(FileWriterTest, WritesMakeTheFileAndItsFolderOwnerOnly) {
  const std::string dir = home_.path() + "/.quillo";
  const std::string path = userPath();
  writeUser("wechat:\n    app_id: wx1\n");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_TRUE(SetValue(path, "wechat.app_secret", "S3CR3T"));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);

  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // Even a file with mode 0000 is replaced by a forced CreateFile, and both modes end owner-only.
  ASSERT_EQ(chmod(path.c_str(), 0000), 0);
  auto created = CreateFile(path, true);
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(readAll(path), kConfigTemplate);
}

// Errors name the step, then the failing system call and its operand. A regular file where a
// folder is needed makes mkdir fail, and a folder as the target makes open fail.
TEST_F(FileWriterTest, CreateFileErrorsNameTheStep) {
  work_.write("blocker", "a file where a directory should be\n");
  work_.write("isdir/inner", "");
  auto r = CreateFile("blocker/config.yaml", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "create config dir blocker: mkdir blocker: not a directory");
  r = CreateFile("isdir", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "write config file isdir: open isdir: is a directory");
}

// On a fresh machine the missing .quillo folder is created 0700 along with the 0600 file.
TEST_F(FileWriterTest, SetValueOnAFreshMachineCreatesOwnerOnlyFiles) {
  std::string path = userPath();
  ASSERT_TRUE(SetValue(path, "wechat.app_id", "wx1"));
  EXPECT_EQ(readAll(path), "wechat:\n    app_id: wx1\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(home_.path() + "/.quillo"), 0700u);
}

// The file is re-emitted whole: keys sorted, four-space indents, and text that would read as
// another type quoted, such as "true" and "". The stored "true" stays a text node in K but decodes
// to a boolean in Config.
TEST_F(FileWriterTest, SetValueRewritesTheWholeFileAsPlainYaml) {
  std::string path = userPath();
  writeUser(kConfigTemplate);
  ASSERT_TRUE(SetValue(path, "output.pretty", "true"));
  ASSERT_TRUE(SetValue(path, "wechat.app_secret", "s3cret"));
  EXPECT_EQ(readAll(path),
            "output:\n"
            "    pretty: \"true\"\n"
            "    quiet: false\n"
            "wechat:\n"
            "    access_token: \"\"\n"
            "    app_id: \"\"\n"
            "    app_secret: s3cret\n"
            "    default_author: quillo\n"
            "    default_theme: default\n");
  auto loaded = Load(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_TRUE(loaded->Config.Output.Pretty);
  EXPECT_EQ(*loaded->K.find("output.pretty"), Node("true"));
}

TEST_F(FileWriterTest, SetValueWalksAndReplacesAlongTheKey) {
  struct Case {
    const char* name;
    std::string before;  // file content; empty: a new file
    const char* key;
    const char* value;
    const char* after;
  };
  // Missing levels are created, a null section is filled, siblings stay, unknown keys keep their
  // case, values are stored as text exactly as given, aliases are expanded, and a hex integer
  // beyond 64 bits comes back in decimal.
  const Case cases[] = {
      {"three levels", "", "a.b.c", "v", "a:\n    b:\n        c: v\n"},
      {"null section filled", "wechat:\nkeep: 1\n", "wechat.app_id", "x",
       "keep: 1\nwechat:\n    app_id: x\n"},
      {"sibling kept", "wechat:\n  app_id: 1\n", "wechat.default_theme", "dark",
       "wechat:\n    app_id: 1\n    default_theme: dark\n"},
      {"unknown key accepted", "", "Some.Key", "v", "Some:\n    Key: v\n"},
      {"boolean key", "", "output.quiet", "TRUE", "output:\n    quiet: \"TRUE\"\n"},
      {"value kept verbatim", "", "k", " spaced\nvalue ", "k: \" spaced\\nvalue \"\n"},
      {"empty file", "\n", "k", "", "k: \"\"\n"},
      {"aliases expanded", "a: &x {p: 1}\nb: *x\n", "c", "2",
       "a:\n    p: 1\nb:\n    p: 1\nc: \"2\"\n"},
      {"integers beyond 64 bits kept", "n: 12345678901234567890\nh: 0x10000000000000000\n", "k",
       "12345678901234567890",
       "h: 18446744073709551616\nk: \"12345678901234567890\"\n"
       "n: 12345678901234567890\n"},
  };
  for (const Case& c : cases) {
    // Each case starts with no file; an empty before leaves it absent, so SetValue has to create
    // it.
    std::string path = work_.path() + "/case.yaml";
    unlink(path.c_str());
    if (!c.before.empty()) work_.write("case.yaml", c.before);
    auto r = SetValue(path, c.key, c.value);
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(readAll(path), c.after) << c.name;
    // Whatever was written must parse again.
    auto back = parseYaml(readAll(path));
    EXPECT_TRUE(back) << c.name;
  }
}

// Nothing a file holds is destroyed, and nothing is written that loading
// would refuse. Each refusal names the key and why.
TEST_F(FileWriterTest, SetValueRefusesKeysThatWouldDestroyOrNotLoad) {
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string message;
    bool settingError;  // the caller's key or value, not the file
  };
  const std::string path = work_.path() + "/refuse.yaml";
  const std::string credentials = "wechat:\n    app_id: wx1\n    app_secret: S3CR3T\n";
  // settingError marks faults in the caller's key or value. The last case is false because the
  // file already holds a value that loading refuses, and any write would keep it.
  const Case cases[] = {
      {"section replaced", credentials, "wechat", "hello",
       "invalid key \"wechat\": it would replace the section wechat", true},
      {"known section, not in the file", "", "output", "x",
       "invalid key \"output\": it would replace the section output", true},
      {"own section replaced", "mine:\n    a: 1\n", "mine", "x",
       "invalid key \"mine\": it would replace the section mine", true},
      {"key under a known text", credentials, "wechat.app_id.sub", "x",
       "invalid key \"wechat.app_id.sub\": wechat.app_id holds a text, not a section", true},
      {"key under a text in the file", "mine: text\n", "mine.sub", "x",
       "invalid key \"mine.sub\": mine holds a text, not a section", true},
      {"key under a list in the file", "mine: [1]\n", "mine.sub.deeper", "x",
       "invalid key \"mine.sub.deeper\": mine holds a list, not a section", true},
      {"trailing dot", credentials, "wechat.", "x",
       "invalid key \"wechat.\": a part of it is empty", true},
      {"leading dot", credentials, ".wechat", "x", "invalid key \".wechat\": a part of it is empty",
       true},
      {"doubled dot", credentials, "wechat..x", "x",
       "invalid key \"wechat..x\": a part of it is empty", true},
      {"lone dot", "", ".", "x", "invalid key \".\": a part of it is empty", true},
      {"not a boolean", "", "output.pretty", "maybe",
       "invalid value for output.pretty: expected true or false", true},
      {"a bad value already there", "output:\n    pretty: maybe\n", "wechat.app_id", "wx2",
       "config " + path +
           " would no longer load: unmarshal config: output.pretty: expected a boolean, got "
           "text that is not true or false",
       false},
  };
  for (const Case& c : cases) {
    unlink(path.c_str());
    if (!c.before.empty()) work_.write("refuse.yaml", c.before);
    auto r = SetValue(path, c.key, c.value);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.message) << c.name;
    EXPECT_EQ(r.error().find<SettingError>() != nullptr, c.settingError) << c.name;
    // An absent file reads as empty text, so cases that started without one also check that none
    // was created.
    EXPECT_EQ(access(path.c_str(), F_OK) == 0 ? readAll(path) : "", c.before) << c.name;
  }
  // A bad value is fixed by setting that key.
  work_.write("refuse.yaml", "output:\n    pretty: maybe\n");
  // Setting the offending key itself is accepted, since the check is on what the file would hold
  // afterwards.
  ASSERT_TRUE(SetValue(path, "output.pretty", "false"));
  EXPECT_TRUE(Load(path));
}

TEST_F(FileWriterTest, SetValueFailuresLeaveTheFileUntouched) {
  struct Case {
    const char* name;
    std::string content;
    const char* value;
    std::string want;
  };
  const std::string path = work_.path() + "/bad.yaml";
  // Parse failures carry "parse config" and the path, mostly with a position. A value that is not
  // valid UTF-8 fails only when the file is written out. In every case the file keeps its bytes.
  const Case cases[] = {
      {"broken YAML", "wechat: [\n", "v", "parse config " + path + ": line 2, column 1: "},
      {"tabs", "wechat:\n\tapp_id: x\n", "v", "parse config " + path + ": line 2"},
      {"duplicate keys", "a: 1\na: 2\n", "v",
       "parse config " + path + ": line 2, column 1: duplicate key \"a\""},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00",
                   8),
       "v", "parse config " + path + ": line 1: control character"},
      {"top level list", "- a\n", "v",
       "parse config " + path + ": the top level is a list, not a mapping"},
      {"value not UTF-8", "a: 1\n", "\xff", "marshal config: a key or text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    work_.write("bad.yaml", c.content);
    auto r = SetValue(path, "wechat.app_id", c.value);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().text().starts_with(c.want)) << c.name << ": " << r.error().text();
    EXPECT_EQ(readAll(path), c.content) << c.name;
  }
}

TEST_F(FileWriterTest, SetValueNeverWritesAFileNestedDeeperThanTheReaderLoads) {
  const std::string path = work_.path() + "/deep.yaml";
  work_.write("deep.yaml", "keep: 1\n");
  std::string key = "k";
  // "k" plus kMaxDepth - 1 more parts gives a key exactly kMaxDepth levels deep, which still loads
  // back.
  for (size_t i = 1; i < yaml::kMaxDepth; ++i) key += ".k";
  ASSERT_TRUE(SetValue(path, key, "v"));
  auto loaded = Load(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(*loaded->K.find(key), Node("v"));

  const std::string before = readAll(path);
  // One level more is refused before anything is written, so the file is unchanged.
  auto r = SetValue(path, key + ".k", "v");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "key is nested deeper than 256 levels");
  EXPECT_EQ(readAll(path), before);
}

// Writing through a symbolic link leaves the link in place. The relative target resolves from the
// link's folder, and that target gets the content and mode 0600.
TEST_F(FileWriterTest, SetValueFollowsLinksAndMakesTheFileOwnerOnly) {
  std::string real = work_.write("real/config.yaml", "a: 1\n");
  ASSERT_EQ(chmod(real.c_str(), 0644), 0);
  std::string link = work_.path() + "/link.yaml";
  ASSERT_EQ(symlink("real/config.yaml", link.c_str()), 0);
  ASSERT_TRUE(SetValue(link, "b", "2"));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readAll(real), "a: 1\nb: \"2\"\n");
  EXPECT_EQ(modeOf(real), 0600u);
}

// A configuration file with a second name keeps it, and one in a directory
// its user may not write to (but whose file they may) is still updated,
// owner-only. A file whose mode only another user may change gets no secret.
TEST_F(FileWriterTest, SetValueKeepsHardLinksAndWritesWhereOnlyTheFileIsWritable) {
  // The second name sees the new content, so the file is rewritten in place. A new file renamed
  // over the path would leave backup.yaml with the old text.
  std::string real = work_.write("linked/config.yaml", "a: 1\n");
  std::string other = work_.path() + "/linked/backup.yaml";
  ASSERT_EQ(link(real.c_str(), other.c_str()), 0);
  ASSERT_TRUE(SetValue(real, "b", "2"));
  EXPECT_EQ(readAll(other), "a: 1\nb: \"2\"\n");

  // The work folder is opened to others so an ordinary user can reach the shared folder.
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
  std::string dir = work_.path() + "/shared";
  std::string own = work_.write("shared/own.yaml", "a: 1\n");
  std::string theirs = work_.write("shared/theirs.yaml", "a: 1\n");
  ASSERT_EQ(chmod(own.c_str(), 0666), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  // As root, own is handed to the ordinary user the closures run as, while theirs stays root's.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(own.c_str(), testing::kNobody, testing::kNobody), 0);
  }
  // A read-only folder allows no new file beside the target, so only writing into the existing
  // file can succeed.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  // The helper returns the error text, or empty text when the call succeeded.
  std::string ownFailure =
      testing::failureAsOrdinaryUser<base::Error>([&] { return SetValue(own, "b", "2"); });
  // theirs can only have another owner when running as root; its mode cannot be changed to 0600,
  // so the write is refused and the file keeps its old content.
  std::string theirFailure =
      geteuid() == 0
          ? testing::failureAsOrdinaryUser<base::Error>([&] { return SetValue(theirs, "b", "2"); })
          : "skipped";
  // Restored before any assertion can end the test, so the folder is never left read-only.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(ownFailure, "");
  EXPECT_EQ(readAll(own), "a: 1\nb: \"2\"\n");
  EXPECT_EQ(modeOf(own), 0600u);
  if (geteuid() == 0) {
    EXPECT_EQ(theirFailure,
              "write config " + theirs + ": chmod " + theirs + ": operation not permitted");
    EXPECT_EQ(readAll(theirs), "a: 1\n");
  }
}

// A folder as the target fails at open, with the step and path named.
TEST_F(FileWriterTest, SetValueOnADirectoryFails) {
  work_.write("adir/x", "");
  auto r = SetValue(work_.path() + "/adir", "k", "v");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "write config " + work_.path() + "/adir: open " + work_.path() +
                                  "/adir: is a directory");
}

// Eight forked writers each set ten keys of their own in one file. All eighty must be present
// afterwards, which holds only if each read-modify-write by SetValue is not overlapped by another
// process's.
TEST_F(FileWriterTest, ConcurrentSetValuesLoseNoUpdate) {
  const std::string path = work_.path() + "/shared.yaml";
  constexpr int kWriters = 8;
  constexpr int kRounds = 10;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int r = 0; r < kRounds; ++r) {
        std::string key = "w" + std::to_string(w) + ".r" + std::to_string(r);
        // _exit ends the child without running exit handlers, and the exit status 1 carries the
        // failure back to waitpid.
        if (!SetValue(path, key, "v")) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto tree = parseYaml(readAll(path));
  ASSERT_TRUE(tree) << tree.error().text();
  // Merging the parsed tree into a Store lets the dotted keys be looked up directly.
  Store store;
  store.merge(*tree);
  for (int w = 0; w < kWriters; ++w) {
    for (int r = 0; r < kRounds; ++r) {
      std::string key = "w" + std::to_string(w) + ".r" + std::to_string(r);
      EXPECT_NE(store.find(key), nullptr) << key;
    }
  }
}

}  // namespace
}  // namespace quillo::config
