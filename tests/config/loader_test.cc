/*
 * Checks how Load builds one configuration from four layers: built-in defaults, the user file, the
 * project file `.quillo/config.yaml` under the working directory, then environment variables. An
 * explicit path replaces both files. The ConfigEnvTest fixture supplies the home_ and work_
 * temporary folders and the writeUser/writeProject helpers, so each test starts from its own
 * files. Each result carries the merged node store K, the typed Config read from it, the files
 * actually read and the two paths consulted. Failures come back as errors whose text the tests pin
 * down, by prefix or in full.
 */
#include "config/loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "config/paths.h"
#include "env_fixture.h"
#include "node_printer.h"
#include "support/unprivileged.h"

namespace quillo::config {
namespace {

using LoaderTest = ConfigEnvTest;

// Looks a dotted key up in the merged store and gives nullptr when it is absent; the last lines of
// the next test show that lookups are case-sensitive, do not descend into a scalar and reject an
// empty final segment.
const Node* find(const LoadResult& r, const char* key) { return r.K.find(key); }

// With no files and no variables, every key comes from the defaults, and no app_id key exists at
// all rather than an empty one. The project path is still reported, relative to the working
// directory.
TEST_F(LoaderTest, NoFilesGivesTheDefaults) {
  auto r = Load("");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->K.root(), defaultsMap());
  EXPECT_TRUE(r->LoadedFiles.empty());
  EXPECT_EQ(r->UserPath, userPath());
  EXPECT_EQ(r->ProjectPath, ".quillo/config.yaml");
  EXPECT_EQ(r->Config.WeChat.DefaultAuthor, "quillo");
  EXPECT_EQ(r->Config.WeChat.DefaultTheme, "default");
  EXPECT_EQ(find(*r, "wechat.app_id"), nullptr);
}

// Precedence applies per key, not per file. default_theme is set by user and project, and the
// project wins; app_id comes only from the user file; the author comes only from the environment,
// with its spaces kept. An empty WECHAT_APP_SECRET leaves the user's secret in place, and
// WECHAT_APP_ID_X is not a recognised name, so it changes nothing.
TEST_F(LoaderTest, LayersMergeKeyByKeyInPrecedenceOrder) {
  writeUser(
      "wechat:\n"
      "  app_id: 12345\n"
      "  app_secret: user-secret\n"
      "  default_theme: user-theme\n"
      "output:\n"
      "  pretty: true\n");
  writeProject(
      "wechat:\n"
      "  default_theme: project-theme\n"
      "  default_author: project-author\n"
      "extra:\n"
      "  n: 1.5\n");
  setenv("WECHAT_AUTHOR", " env author ", 1);
  setenv("WECHAT_APP_SECRET", "", 1);  // empty: as if unset
  setenv("WECHAT_APP_ID_X", "ignored", 1);

  auto r = Load("");
  // Removed straight after the load so the stray variable cannot reach later tests.
  unsetenv("WECHAT_APP_ID_X");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->LoadedFiles, (std::vector<std::string>{userPath(), ".quillo/config.yaml"}));

  const Config& c = r->Config;
  // The typed Config reads the integer 12345 as the text "12345", while the store below keeps it
  // as int64.
  EXPECT_EQ(c.WeChat.AppID, "12345");
  EXPECT_EQ(c.WeChat.AppSecret, "user-secret");
  EXPECT_EQ(c.WeChat.DefaultTheme, "project-theme");
  EXPECT_EQ(c.WeChat.DefaultAuthor, " env author ");
  EXPECT_TRUE(c.Output.Pretty);
  EXPECT_FALSE(c.Output.Quiet);

  // The store keeps each value with the type its layer gave it.
  EXPECT_EQ(*find(*r, "wechat.app_id"), Node(int64_t{12345}));
  EXPECT_EQ(*find(*r, "output.pretty"), Node(true));
  EXPECT_EQ(*find(*r, "extra.n"), Node(1.5));
  EXPECT_EQ(*find(*r, "wechat.default_author"), Node(" env author "));
  EXPECT_EQ(find(*r, "Wechat.app_id"), nullptr);
  EXPECT_EQ(find(*r, "wechat.app_id.deeper"), nullptr);
  EXPECT_EQ(find(*r, "wechat."), nullptr);
}

// In a higher file, an empty string or a null for app_id or app_secret does not override the
// user's value, whereas a real access_token does. default_author is not a credential, so its empty
// string does replace the user's author.
TEST_F(LoaderTest, EmptyCredentialsInAFileLeaveTheLowerLayersOwn) {
  writeUser(
      "wechat:\n"
      "  app_id: user-id\n"
      "  app_secret: user-secret\n"
      "  access_token: user-token\n"
      "  default_author: user-author\n");
  // What `init --local` writes, plus a null and a non-credential key.
  writeProject(
      "wechat:\n"
      "  app_id: \"\"\n"
      "  app_secret:\n"
      "  access_token: project-token\n"
      "  default_author: \"\"\n");
  auto r = Load("");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Config.WeChat.AppID, "user-id");
  EXPECT_EQ(r->Config.WeChat.AppSecret, "user-secret");
  EXPECT_EQ(r->Config.WeChat.AccessToken, "project-token");  // a value still overrides
  EXPECT_EQ(r->Config.WeChat.DefaultAuthor, "");             // only credentials are kept
  EXPECT_EQ(*find(*r, "wechat.app_id"), Node("user-id"));
}

// An environment variable replaces the key whatever type the file gave it: the integer app_id and
// the list default_theme both become plain text. WECHAT_THEME maps to default_theme and
// WECHAT_ACCESS_TOKEN to access_token.
TEST_F(LoaderTest, EnvironmentReplacesOneKeyOfAnyType) {
  writeUser("wechat:\n  app_id: 1\n  default_theme: [a, b]\n");
  setenv("WECHAT_APP_ID", "wx-env", 1);
  setenv("WECHAT_THEME", "env-theme", 1);
  setenv("WECHAT_ACCESS_TOKEN", "token", 1);
  auto r = Load("");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Config.WeChat.AppID, "wx-env");
  EXPECT_EQ(r->Config.WeChat.DefaultTheme, "env-theme");
  EXPECT_EQ(r->Config.WeChat.AccessToken, "token");
  EXPECT_EQ(r->Config.WeChat.DefaultAuthor, "quillo");
}

// With an explicit path, neither the user file nor the project file is read: default_theme falls
// back to "default". The environment still overrides app_id.
TEST_F(LoaderTest, ExplicitFileReplacesUserAndProjectFiles) {
  writeUser("wechat:\n  app_id: from-user\n");
  writeProject("wechat:\n  default_theme: from-project\n");
  std::string explicitPath = work_.write("sub/x.yaml", "wechat:\n  app_secret: from-explicit\n");
  // Spells the same file with `./` and `//`; LoadedFiles and UserPath must keep this spelling as
  // given, not a normalised one.
  std::string asGiven = "./sub//x.yaml";
  setenv("WECHAT_APP_ID", "from-env", 1);

  auto r = Load(asGiven);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->LoadedFiles, std::vector<std::string>{asGiven});
  EXPECT_EQ(r->UserPath, asGiven);
  EXPECT_EQ(r->ProjectPath, "");
  EXPECT_EQ(r->Config.WeChat.AppID, "from-env");
  EXPECT_EQ(r->Config.WeChat.AppSecret, "from-explicit");
  EXPECT_EQ(r->Config.WeChat.DefaultTheme, "default");
}

// Every case must fail. A missing file or a directory named explicitly reports "config file not
// found". Parse errors are prefixed with "load config <path>: " and carry a line and column. Type
// errors while decoding are prefixed with "unmarshal config: " and the key. Matching uses a prefix
// because the parser's message continues after it.
TEST_F(LoaderTest, FailuresStopTheLoad) {
  // Writing a file inside `dir` creates `dir` as a directory, which the second case then names as
  // the explicit path.
  work_.write("dir/placeholder", "");
  struct Case {
    const char* name;
    std::string user;  // user file content; empty: none
    std::string explicitPath;
    std::string want;
  };
  const Case cases[] = {
      {"missing explicit file", "", "missing.yaml", "config file not found: missing.yaml"},
      {"explicit directory", "", "dir", "config file not found: dir"},
      {"broken YAML", "wechat: [\n", "", "load config " + userPath() + ": line 2, column 1: "},
      {"top level list", "- a\n- b\n", "",
       "load config " + userPath() + ": the top level is a list, not a mapping"},
      {"value that cannot be decoded", "wechat: [1]\n", "",
       "unmarshal config: wechat: expected a mapping, got a list"},
  };
  for (const Case& c : cases) {
    // A case with no user content keeps whatever user file an earlier case wrote. The first two
    // cases name an explicit path, so no user file is read for them.
    if (!c.user.empty()) writeUser(c.user);
    auto r = Load(c.explicitPath);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().text().starts_with(c.want)) << c.name << ": " << r.error().text();
  }
}

// A file that is there but cannot be read fails the load, whatever stands
// in the way: never a silent fall back to the defaults, never a wait.
TEST_F(LoaderTest, FilesThatCannotBeReadFailTheLoad) {
  ASSERT_EQ(mkdir(".quillo", 0700), 0);
  // A FIFO exists but is not a regular file; opening it for reading would block until some writer
  // opens the other end.
  ASSERT_EQ(mkfifo(".quillo/config.yaml", 0600), 0);
  // A writer lets a reader blocked in open() go on, so a faulty load
  // fails here instead of hanging.
  std::atomic<bool> done = false;
  // A non-blocking write-only open of a FIFO fails while no reader has it open, so this loop
  // succeeds only after Load has opened it. Closing the write end then gives the reader
  // end-of-file. The loop tries 200 times, 20 ms apart, about four seconds in all.
  std::thread writer([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      int fd = open(".quillo/config.yaml", O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto fromFifo = Load("");
  // Set before join so the writer stops trying at once when Load returned without opening the
  // FIFO.
  done = true;
  writer.join();
  ASSERT_FALSE(fromFifo);
  EXPECT_EQ(fromFifo.error().text(),
            "load config .quillo/config.yaml: read .quillo/config.yaml: not a regular file");
  // Removed so the second half of the test has no project file.
  ASSERT_EQ(unlink(".quillo/config.yaml"), 0);

  // A user folder this user may not enter hides the credentials in it.
  writeUser("wechat:\n    app_id: wx1\n");
  const std::string dir = home_.path() + "/.quillo";
  // Home and work are made traversable by anyone, and `.quillo` is made inaccessible. Stat on the
  // config inside it then fails with permission denied for an ordinary user, a check that root
  // would bypass.
  ASSERT_EQ(chmod(home_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0000), 0);
  std::string failure =
      testing::failureAsOrdinaryUser<base::Error>([&]() -> std::expected<void, base::Error> {
        auto r = Load("");
        if (!r) return std::unexpected(r.error());
        return {};
      });
  // Permissions are restored before the check, so the folder stays removable even when the
  // expectation fails.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_EQ(failure, "load config " + userPath() + ": stat " + userPath() + ": permission denied");
}

TEST_F(LoaderTest, OversizedFileFailsClearly) {
  // 17 MiB of value text puts the file over the 16 MiB limit that the message names.
  writeUser("a: " + std::string(17 * 1024 * 1024, 'x') + "\n");
  auto r = Load("");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "load config " + userPath() + ": " + userPath() + " is larger than 16 MiB");
}

TEST_F(LoaderTest, HomeFromTheUserDatabaseWhenHomeIsEmpty) {
  // An empty HOME must be treated like an unset one, so the home folder comes from the password
  // database entry for the current user. When that entry has no folder, the error mentions that
  // $HOME is not set.
  setenv("HOME", "", 1);
  auto home = homeDir();
  struct passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') {
    ASSERT_TRUE(home) << home.error().text();
    EXPECT_EQ(*home, pw->pw_dir);
    EXPECT_EQ(*UserConfigPath(), joinPath(pw->pw_dir, ".quillo/config.yaml"));
  } else {
    ASSERT_FALSE(home);
    EXPECT_NE(home.error().text().find("$HOME is not set"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillo::config
