// ownFileAt knows quillo's own files by what they are, not by how a path
// spells them, and leaves every other file alone.
#include "config/own_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/env_fixture.h"

namespace quillo::config {
namespace {

namespace fs = std::filesystem;

// Adds a third temporary folder outside home and work. chosen() is the file given with --config,
// and dir() is the user's `.quillo` folder.
class OwnFilesTest : public ConfigEnvTest {
 protected:
  std::string chosen() const { return other_.path() + "/chosen.yaml"; }
  std::string dir() const { return home_.path() + "/.quillo"; }
  testing::TempDir other_;
};

TEST_F(OwnFilesTest, KnowsEachOwnFileByAnyName) {
  // The real files are written first so that the symlinks and hard links below resolve to them.
  writeUser("wechat: {}\n");
  other_.write("chosen.yaml", "wechat: {}\n");
  home_.write(".quillo/wechat-token-wx1.json", "{}\n");
  home_.write(".quillo/wechat-media-wx1/image-ab.json", "{}\n");
  // Created in work_; relative case paths such as "link" and "hard" therefore resolve against the
  // work folder.
  fs::create_symlink(userPath(), work_.path() + "/link");
  // The relative target climbs out of work_ into the home folder beside it, which requires home_
  // and work_ to share a parent folder.
  fs::create_symlink("../" + fs::path(home_.path()).filename().string() + "/.quillo/config.yaml",
                     work_.path() + "/relative-link");
  // Hard links share the file's identity under a different name, so classification cannot rest on
  // the path text alone.
  fs::create_hard_link(userPath(), work_.path() + "/hard");
  fs::create_hard_link(dir() + "/wechat-token-wx1.json", work_.path() + "/hard-token");
  fs::create_hard_link(dir() + "/wechat-media-wx1/image-ab.json", work_.path() + "/hard-media");
  // Links to files not made yet: writing through them would create those.
  fs::create_symlink(work_.path() + "/.quillo/config.yaml", other_.path() + "/to-project");
  fs::create_symlink(chosen() + ".lock", other_.path() + "/to-chosen-lock");

  struct Case {
    std::string path;
    OwnFile want;
  };
  // A `.lock` beside an own file counts as the same kind, even when neither file exists (wx2,
  // wx9). `.bak`, a `config.yaml` in another folder, and a token name outside `.quillo` are not
  // own files.
  const std::vector<Case> cases = {
      {userPath(), OwnFile::kConfiguration},
      {dir() + "/../.quillo/./config.yaml", OwnFile::kConfiguration},
      {"link", OwnFile::kConfiguration},
      {"relative-link", OwnFile::kConfiguration},
      {"hard", OwnFile::kConfiguration},
      {userPath() + ".lock", OwnFile::kConfiguration},
      {chosen(), OwnFile::kConfiguration},
      {other_.path() + "/to-chosen-lock", OwnFile::kConfiguration},
      {".quillo/config.yaml", OwnFile::kConfiguration},
      {"./.quillo/../.quillo/config.yaml.lock", OwnFile::kConfiguration},
      {other_.path() + "/to-project", OwnFile::kConfiguration},
      {dir() + "/wechat-token-wx1.json", OwnFile::kTokenCache},
      {dir() + "/wechat-token-wx2.json.lock", OwnFile::kTokenCache},
      {"hard-token", OwnFile::kTokenCache},
      {dir() + "/wechat-media-wx1/image-ab.json", OwnFile::kUploadCache},
      {dir() + "/wechat-media-wx9/material-cd.json.lock", OwnFile::kUploadCache},
      {"hard-media", OwnFile::kUploadCache},
      // Neighbours that are not quillo's.
      {dir() + "/themes/mine.yaml", OwnFile::kNone},
      {other_.path() + "/config.yaml", OwnFile::kNone},
      {work_.path() + "/wechat-token-wx1.json", OwnFile::kNone},
      {"post.html", OwnFile::kNone},
      {dir() + "/config.yaml.bak", OwnFile::kNone},
  };
  for (const Case& c : cases) {
    // The second argument is the path chosen with --config; it makes that file, its lock and links
    // to either of them count as configuration.
    EXPECT_EQ(ownFileAt(c.path, chosen()), c.want) << c.path;
  }
  // Without --config the chosen file is an ordinary one.
  EXPECT_EQ(ownFileAt(chosen(), ""), OwnFile::kNone);
}

// Before `.quillo` exists, the user configuration and its lock are still recognised from their
// spelling, including `..` and `.` segments.
TEST_F(OwnFilesTest, TheUserConfigurationIsProtectedBeforeItExists) {
  for (const std::string& path :
       {userPath(), home_.path() + "/.quillo/../.quillo/config.yaml", userPath() + ".lock"}) {
    EXPECT_EQ(ownFileAt(path, ""), OwnFile::kConfiguration) << path;
  }
  // Confirms that classifying these paths created nothing.
  EXPECT_FALSE(fs::exists(dir()));
}

}  // namespace
}  // namespace quillo::config
