// The files quillo reads and writes, against what an archive, a slip of the
// keyboard or another user can leave in their place: pipes where files
// should be, symbolic links in the caches, loose permissions, keys that
// would destroy settings, a folder that cannot be read. Each run is bounded
// by timeout(1), so a run that would wait forever fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_wechat_server.h"
#include "support/fresh_home.h"
#include "support/run_process.h"
#include "support/test_images.h"
#include "wechat/cache_files.h"

namespace quillo {
namespace {

using nlohmann::json;
using testing::FakeWeChatServer;
using testing::ProcessResult;
using testing::readAll;
using testing::TempDir;

// The app key derived from this id names both the token cache file and the media cache folder, so
// every cache path in this fixture depends on it.
constexpr const char* kAppId = "wx-hardening";
// Besides authenticating, this secret is what run checks never appears in quillo's stdout or
// stderr, on success and failure alike.
constexpr const char* kSecret = "HARDENING-SECRET-5d21";
// Matches the ids handed to setpriv in run, so a file chowned to it is owned by the user quillo
// runs as.
constexpr uid_t kNobody = 65534;

// Uses lstat so a symbolic link reports its own mode, not its target's; masking with 07777 keeps
// permission and special bits, so results compare directly with 0600 or 0700.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// lstat means a link to a regular file still counts as not regular, which is how the tests tell a
// replaced cache entry from a followed link; a missing path gives false.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat succeeds on a dangling link, so a link whose target was never created still counts as
// existing.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class HardeningFilesTest : public testing::FreshHome {
 protected:
  // post.md references pic.png, so each draft create has exactly one body image, and its PNG bytes
  // are what mediaEntry hashes.
  void SetUp() override {
    work_.write("post.md", "# Title\n\nBody text.\n\n![pic](pic.png)\n");
    work_.write("pic.png", testing::png("hardening"));
  }

  // Runs quillo with the test's home and working directory, no WeChat
  // variables but those given, the fake server as the API, at most 20 seconds.
  ProcessResult run(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}, bool asNobody = false) {
    testing::ProcessOptions options = runOptions();
    options.env["QUILLO_WECHAT_API_BASE"] = server_.baseUrl();
    for (const auto& [name, value] : env) options.env[name] = value;
    // The program is timeout(1), so its first argument is the 20-second limit; with asNobody,
    // setpriv sits between timeout and quillo, dropping to uid and gid 65534 with no supplementary
    // groups while the limit still covers the whole run.
    std::vector<std::string> command = {"20"};
    if (asNobody) {
      command = {"20", "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    command.push_back(QUILLO_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    ProcessResult r = testing::runProcess("/usr/bin/timeout", command, options);
    // timeout(1) exits with 124 when it had to kill the command, here meaning quillo blocked, for
    // instance opening a pipe.
    EXPECT_NE(r.exitCode, 124) << "timed out: quillo waited on something";
    for (const char* secret : {kSecret, FakeWeChatServer::kToken}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
    return r;
  }

  // Only this helper passes app credentials; the given cover media id means the body image is not
  // needed as a cover, and PipesInTheCaches expects one uploadimg call from it.
  ProcessResult draftCreate() {
    return run(
        {"wechat", "draft", "create", "--markdown-file", "post.md", "--cover-media-id", "EXISTING"},
        {{"WECHAT_APP_ID", kAppId}, {"WECHAT_APP_SECRET", kSecret}});
  }

  // Parsing with exceptions off yields a discarded value instead of throwing, so output that is
  // not exactly one JSON document fails an expectation rather than aborting the test.
  static json envelope(const ProcessResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not one JSON envelope: " << r.out << r.err;
    return j;
  }

  static json success(const ProcessResult& r) {
    json j = envelope(r);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(j["ok"], true) << r.out;
    return j["data"];
  }

  // Failures must exit with 1, not merely non-zero, and carry the given error code.
  static json failure(const ProcessResult& r, const std::string& code) {
    json j = envelope(r);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(j["error"]["code"], code) << r.out;
    return j["error"];
  }

  std::string userDir() const { return home_.path() + "/.quillo"; }
  std::string userPath() const { return userDir() + "/config.yaml"; }
  // Built from wechat::appKey so the path tracks however quillo names its per-app token cache.
  std::string tokenCache() const {
    return userDir() + "/wechat-token-" + wechat::appKey(kAppId) + ".json";
  }
  // Keyed by the SHA-256 of the same PNG bytes SetUp writes, so this is the entry the draft's one
  // image reads and writes.
  std::string mediaEntry() const {
    return userDir() + "/wechat-media-" + wechat::appKey(kAppId) + "/image-" +
           wechat::sha256Hex(testing::png("hardening")) + ".json";
  }

  FakeWeChatServer server_;
};

// The version command succeeds with the pipe present, while config list fails fast with a
// not-a-regular-file error instead of blocking until a writer opens the pipe.
TEST_F(HardeningFilesTest, APipeAsTheProjectConfigurationHangsNothing) {
  std::filesystem::create_directory(work_.path() + "/.quillo");
  ASSERT_EQ(mkfifo((work_.path() + "/.quillo/config.yaml").c_str(), 0600), 0);
  EXPECT_EQ(success(run({"version"}))["name"], "quillo");
  json err = failure(run({"config", "list"}), "CONFIG_ERROR");
  EXPECT_EQ(err["message"],
            "load config .quillo/config.yaml: read .quillo/config.yaml: not a regular file");
}

// Both cache paths start as pipes; after a successful draft they are regular owner-only files, and
// the single uploadimg call shows the media pipe was not read as a cache hit.
TEST_F(HardeningFilesTest, PipesInTheCachesAreReplacedNotWaitedOn) {
  std::filesystem::create_directories(std::filesystem::path(mediaEntry()).parent_path());
  ASSERT_EQ(mkfifo(tokenCache().c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(mediaEntry().c_str(), 0600), 0);
  json data = success(draftCreate());
  EXPECT_EQ(data["media_id"], "DRAFT_1");
  for (const std::string& entry : {tokenCache(), mediaEntry()}) {
    EXPECT_TRUE(isRegularFile(entry)) << entry;
    EXPECT_EQ(modeOf(entry), 0600u) << entry;
  }
  EXPECT_EQ(server_.count(FakeWeChatServer::kUploadImgPath), 1u);
}

// The links point at files outside the home whose contents must survive the run unchanged.
TEST_F(HardeningFilesTest, CacheLinksAreReplacedAndLockLinksRefusedNeverFollowed) {
  TempDir outside;
  const std::string tokenTarget = outside.write("token-target", "precious token file\n");
  const std::string mediaTarget = outside.write("media-target", "precious media file\n");
  std::filesystem::create_directories(std::filesystem::path(mediaEntry()).parent_path());
  ASSERT_EQ(symlink(tokenTarget.c_str(), tokenCache().c_str()), 0);
  ASSERT_EQ(symlink(mediaTarget.c_str(), mediaEntry().c_str()), 0);
  success(draftCreate());
  EXPECT_EQ(readAll(tokenTarget), "precious token file\n");
  EXPECT_EQ(readAll(mediaTarget), "precious media file\n");
  for (const std::string& entry : {tokenCache(), mediaEntry()}) {
    EXPECT_TRUE(isRegularFile(entry)) << entry;
    EXPECT_EQ(modeOf(entry), 0600u) << entry;
  }

  // A lock file linked elsewhere would create its target there.
  std::filesystem::remove(tokenCache());
  // The lock sits next to the token cache with a .lock suffix; the token cache is removed first so
  // this run has no cached token to fall back on.
  const std::string lock = tokenCache() + ".lock";
  // Cleared first because symlink fails with an existing path, and the first run may have left a
  // lock behind.
  std::filesystem::remove(lock);
  const std::string lockTarget = outside.path() + "/made-by-lock";
  // A dangling link: exists uses lstat, so the check below sees whether the target itself was
  // created, not just the link.
  ASSERT_EQ(symlink(lockTarget.c_str(), lock.c_str()), 0);
  ProcessResult refused = draftCreate();
  json j = envelope(refused);
  EXPECT_EQ(j["ok"], false) << refused.out;
  // The refusal names the lock path, so the user can find and delete it.
  EXPECT_NE(refused.out.find(lock + ": is a symbolic link"), std::string::npos) << refused.out;
  EXPECT_FALSE(exists(lockTarget));
}

TEST_F(HardeningFilesTest, SecretsEndOwnerOnlyWhateverWasThereBefore) {
  // Starts with a loose folder and a world-writable config; writing a secret tightens the file to
  // 0600 and the folder to 0700.
  home_.write(".quillo/config.yaml", "wechat:\n    app_id: wx1\n");
  ASSERT_EQ(chmod(userDir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(userPath().c_str(), 0666), 0);
  success(run({"config", "set", "wechat.app_secret", kSecret}));
  EXPECT_EQ(modeOf(userPath()), 0600u);
  EXPECT_EQ(modeOf(userDir()), 0700u);

  // Even a file with no permission bits at all is recreated by init --force with mode 0600.
  ASSERT_EQ(chmod(userPath().c_str(), 0000), 0);
  EXPECT_EQ(success(run({"init", "--force"}))["created"], true);
  EXPECT_EQ(modeOf(userPath()), 0600u);

  // A token cache left readable by others, and its folder.
  home_.write(".quillo/wechat-token-" + wechat::appKey(kAppId) + ".json",
              R"({"access_token":"OLD","expires_at":1})");
  ASSERT_EQ(chmod(tokenCache().c_str(), 0644), 0);
  ASSERT_EQ(chmod(userDir().c_str(), 0755), 0);
  success(draftCreate());
  EXPECT_EQ(modeOf(tokenCache()), 0600u);
  EXPECT_EQ(modeOf(userDir()), 0700u);
  // The file now holds the fake server's token, so it was rewritten, not only chmodded.
  EXPECT_NE(readAll(tokenCache()).find(FakeWeChatServer::kToken), std::string::npos);
}

TEST_F(HardeningFilesTest, ConfigSetNeverDestroysSettingsAndWarnsOfUnknownKeys) {
  success(run({"config", "set", "wechat.app_id", "wx1"}));
  success(run({"config", "set", "wechat.app_secret", kSecret}));
  // Snapshot after valid sets; every refused key below must leave the file byte-for-byte the same.
  const std::string before = readAll(userPath());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"wechat", "hello"}, "invalid key \"wechat\": it would replace the section wechat"},
      {{"wechat.app_id.sub", "x"},
       "invalid key \"wechat.app_id.sub\": wechat.app_id holds a text, not a section"},
      {{"wechat.", "x"}, "invalid key \"wechat.\": a part of it is empty"},
      {{".wechat", "x"}, "invalid key \".wechat\": a part of it is empty"},
      {{"wechat..x", "x"}, "invalid key \"wechat..x\": a part of it is empty"},
      {{"output.pretty", "sure"}, "invalid value for output.pretty: expected true or false"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"config", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each case is a config set with the key and value appended, and must fail with INVALID_INPUT
    // and exactly this message.
    EXPECT_EQ(failure(run(args), "INVALID_INPUT")["message"], c.message);
  }
  EXPECT_EQ(readAll(userPath()), before);
  EXPECT_EQ(success(run({"config", "list"}))["wechat"]["app_id"], "wx1");

  // An unknown key is still written but warned about; a near miss such as the doubled t gets a
  // suggestion, an unrelated key none, and a known key no warnings field at all.
  json typo = success(run({"config", "set", "wechat.app_secrett", "x"}));
  EXPECT_EQ(typo["warnings"],
            json::array({"unknown key \"wechat.app_secrett\": loading ignores it; did you mean "
                         "wechat.app_secret?"}));
  json own = success(run({"config", "set", "mine.note", "x"}));
  EXPECT_EQ(own["warnings"], json::array({"unknown key \"mine.note\": loading ignores it"}));
  EXPECT_FALSE(success(run({"config", "set", "output.pretty", "true"})).contains("warnings"));
}

TEST_F(HardeningFilesTest, AnUnreadableUserFolderIsAConfigurationError) {
  // Running as another user through setpriv needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run quillo as another user";
  home_.write(".quillo/config.yaml", std::string("wechat:\n    app_secret: ") + kSecret + "\n");
  // Home, work folder and user folder are opened to others so uid 65534 can reach the file at all.
  ASSERT_EQ(chmod(home_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(userDir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(userPath().c_str(), 0644), 0);
  // Owned by the user quillo runs as, so only the mode bits below decide access.
  ASSERT_EQ(chown(userPath().c_str(), kNobody, kNobody), 0);

  // The file alone unreadable, and the folder: the same answer.
  ASSERT_EQ(chmod(userPath().c_str(), 0000), 0);
  json fileErr = failure(run({"config", "list"}, {}, true), "CONFIG_ERROR");
  EXPECT_EQ(fileErr["message"],
            "load config " + userPath() + ": open " + userPath() + ": permission denied");
  ASSERT_EQ(chmod(userPath().c_str(), 0644), 0);
  ASSERT_EQ(chmod(userDir().c_str(), 0000), 0);
  json dirErr = failure(run({"config", "list"}, {}, true), "CONFIG_ERROR");
  // Restored right after the run, before the expectation, so the folder is owner-usable again
  // whatever the result.
  ASSERT_EQ(chmod(userDir().c_str(), 0700), 0);
  EXPECT_EQ(dirErr["message"],
            "load config " + userPath() + ": stat " + userPath() + ": permission denied");
}

}  // namespace
}  // namespace quillo
