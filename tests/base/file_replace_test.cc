// writeFileAtomic keeps what a file is: its other hard links, its mode, its
// owner and group where permitted, and it still writes a writable file in a
// directory where nothing may be created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "support/run_process.h"
#include "support/unprivileged.h"

namespace quillo::base {
namespace {

using quillo::testing::readAll;
using quillo::testing::TempDir;

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

size_t entryCount(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(FileReplaceTest, HardLinkedTargetStaysLinkedAndGetsTheNewContent) {
  struct Case {
    std::string name, old, now;
  } cases[] = {
      {"longer", "old", "new and longer content"},
      {"shorter", "old and longer content", "new"},
      {"empty", "old", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.write("config.yaml", c.old);
    const std::string other = dir.path() + "/backup.yaml";
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);

    ASSERT_TRUE(writeFileAtomic(file, c.now, 0600).has_value()) << c.name;
    EXPECT_EQ(readAll(file), c.now) << c.name;
    EXPECT_EQ(readAll(other), c.now) << c.name;
    struct stat a = statOf(file), b = statOf(other);
    EXPECT_EQ(a.st_ino, b.st_ino) << c.name;
    EXPECT_EQ(a.st_nlink, 2u) << c.name;
    EXPECT_EQ(a.st_mode & 07777, 0640u) << c.name;
    EXPECT_EQ(entryCount(dir.path()), 2u) << c.name << ": a temporary file was left";
  }
}

TEST(FileReplaceTest, ASingleLinkIsReplacedKeepingItsMode) {
  TempDir dir;
  const std::string file = dir.write("out.html", "old");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  ino_t before = statOf(file).st_ino;
  ASSERT_TRUE(writeFileAtomic(file, "new", 0600).has_value());
  EXPECT_EQ(readAll(file), "new");
  EXPECT_NE(statOf(file).st_ino, before) << "not replaced by a rename";
  EXPECT_EQ(statOf(file).st_mode & 07777, 0604u);

  const std::string fresh = dir.path() + "/fresh.html";
  ASSERT_TRUE(writeFileAtomic(fresh, "x", 0640).has_value());
  EXPECT_EQ(statOf(fresh).st_mode & 07777, 0640u);
}

TEST(FileReplaceTest, OwnerAndGroupAreKeptWhenPermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  TempDir dir;
  const std::string file = dir.write("config.yaml", "old");
  ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
  // Set after chown, which clears the set-user-ID bit.
  ASSERT_EQ(chmod(file.c_str(), 04750), 0);
  ino_t before = statOf(file).st_ino;

  ASSERT_TRUE(writeFileAtomic(file, "new", 0600).has_value());
  struct stat st = statOf(file);
  EXPECT_EQ(readAll(file), "new");
  EXPECT_NE(st.st_ino, before) << "not replaced by a rename";
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
}

// Where the directory refuses a new file or a rename but the file itself
// may be written, it is written in place; where neither is allowed, nothing
// changes. Ordinary users meet these directories; root does not, so when
// run as root the write happens in a child that has become "nobody".
TEST(FileReplaceTest, WritesInPlaceWhereTheDirectoryRefuses) {
  const bool root = geteuid() == 0;
  struct Case {
    std::string name;
    mode_t dirMode, fileMode;
    bool rootOnly;  // needs a file owned by someone else
    bool written;
  } cases[] = {
      {"read-only directory, writable file", 0555, 0666, false, true},
      {"sticky directory, another's writable file", 01777, 0666, true, true},
      {"read-only directory, read-only file", 0555, 0444, false, false},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && !root) continue;
    TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string file = top.write("d/config.yaml", "old content");
    const std::string dir = top.path() + "/d";
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);
    struct stat before = statOf(file);

    std::string failure = quillo::testing::failureAsOrdinaryUser<Error>(
        [&] { return writeFileAtomic(file, "new", 0600); });
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

    if (c.written) {
      EXPECT_EQ(failure, "") << c.name;
    } else {
      EXPECT_EQ(failure, "open " + file + ": permission denied") << c.name;
    }
    EXPECT_EQ(readAll(file), c.written ? "new" : "old content") << c.name;
    struct stat after = statOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(after.st_mode & 07777, c.fileMode) << c.name;
    EXPECT_EQ(entryCount(dir), 1u) << c.name << ": a temporary file was left";
  }
}

}  // namespace
}  // namespace quillo::base
