// The lexical path helpers: configuration paths and image sources both
// rely on them, so one table covers what either needs.
#include "base/path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_process.h"

namespace quillo::base {
namespace {

// cleanPath reduces paths lexically: empty becomes ".", ".." above the root vanishes ("/../a"
// gives "/a"), while a leading ".." in a relative path is kept ("a/../../b" gives "../b").
TEST(PathTest, CleanJoinAndDir) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (const Case& c : {Case{"", "."}, Case{".", "."}, Case{"a//b/", "a/b"}, Case{"./a/./b", "a/b"},
                        Case{"a/../b", "b"}, Case{"../a", "../a"}, Case{"/../a", "/a"},
                        Case{"/", "/"}, Case{"a/b/../..", "."}, Case{"a/../../b", "../b"},
                        Case{"//a//", "/a"}, Case{"../../a/..", "../.."}}) {
    EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  }
  EXPECT_EQ(dirName(".quillo/config.yaml"), ".quillo");
  EXPECT_EQ(dirName("config.yaml"), ".");
  EXPECT_EQ(dirName("/config.yaml"), "/");
  // dirName cleans its result, so "posts/2024/.." collapses to "posts".
  EXPECT_EQ(dirName("posts/2024/../a.md"), "posts");
}

// joinPath cleans the joined string, so ".." in name can climb out of dir: "a" plus "../../b"
// gives "../b", while at the root it stops at "/".
TEST(PathTest, JoinCleansLexically) {
  struct Case {
    std::string dir, name, want;
  } cases[] = {
      {"posts", "img/a.png", "posts/img/a.png"},
      {"posts/", "./img//a.png", "posts/img/a.png"},
      {"posts/2024", "../shared/a.png", "posts/shared/a.png"},
      {".", "a.png", "a.png"},
      {"..", "a.png", "../a.png"},
      {"a", "../../b", "../b"},
      {"/", "../a.png", "/a.png"},
      {"/srv//posts/.", "a.png", "/srv/posts/a.png"},
      {"a", "..", "."},
      {"/home/u/", ".quillo", "/home/u/.quillo"},
      // An empty side adds nothing, and no root appears from nowhere.
      {"", "a.png", "a.png"},
      {"posts/", "", "posts"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joinPath(c.dir, c.name), c.want) << c.dir << " + " << c.name;
}

TEST(PathTest, FileExistsFollowsLinksAndRefusesDirectories) {
  quillo::testing::TempDir dir;
  const std::string file = dir.write("a.txt", "x");
  std::filesystem::create_symlink(file, dir.path() + "/link");
  std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/dangling");
  EXPECT_TRUE(fileExists(file));
  EXPECT_TRUE(fileExists(dir.path() + "/link"));
  // A dangling link counts as absent, since the check follows links.
  EXPECT_FALSE(fileExists(dir.path() + "/dangling"));
  EXPECT_FALSE(fileExists(dir.path()));
  EXPECT_FALSE(fileExists(dir.path() + "/missing"));
  EXPECT_FALSE(fileExists(""));
  // Anything that is not a directory counts, not only regular files.
  EXPECT_TRUE(fileExists("/dev/null"));  // not a directory, so it counts
}

}  // namespace
}  // namespace quillo::base
