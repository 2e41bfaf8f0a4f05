// Reading only regular files without ever waiting, writing secrets
// owner-only, and replacing cache entries without writing through what
// stood there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/file.h"
#include "support/run_process.h"

namespace quillo::base {
namespace {

using quillo::testing::readAll;
using quillo::testing::TempDir;

// Permission bits including set-ID and sticky (07777), read with lstat so that a symlink is not
// followed.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// While `body` runs, a writer keeps trying to open `fifo`. A reader that
// blocked in open() is thereby let go and sees an empty file, so a faulty
// read fails its test instead of hanging it.
template <class Body>
auto withFifoWriter(const std::string& fifo, Body body) {
  // Shared with the writer thread so that it stops retrying once body has returned.
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      // O_NONBLOCK makes the open fail while there is no reader instead of blocking, so the loop
      // retries every 20 ms for up to 200 tries, about 4 s.
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        // Opening and closing at once is enough to release a reader blocked in open, which then
        // sees end of file.
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // done is set only after body returns, so the writer keeps trying for as long as a blocking read
  // waits.
  auto result = body();
  done = true;
  writer.join();
  return result;
}

TEST(FileSafetyTest, OnlyRegularFilesAreReadAndNothingWaits) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto fromFifo = withFifoWriter(fifo, [&] { return readFile(fifo); });
  // On an unexpected success the message reports how many bytes the FIFO yielded.
  ASSERT_FALSE(fromFifo) << "read " << fromFifo->size() << " bytes";
  EXPECT_EQ(fromFifo.error().text(), "read " + fifo + ": not a regular file");

  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {dir.path(), "read " + dir.path() + ": is a directory"},
      {dir.path() + "/missing", "open " + dir.path() + "/missing: no such file or directory"},
  };
  // Each non-regular or missing path fails at the step that failed: open for a missing file, read
  // for a device or a directory.
  for (const Case& c : cases) {
    auto got = readFileLimited(c.path, 1 << 20);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().text(), c.message);
  }
  // readFile's wrapped error still answers the not-exist test.
  EXPECT_TRUE(isNotExist(readFile(dir.path() + "/missing").error()));
}

TEST(FileSafetyTest, LinksAreFollowedUnlessRefused) {
  TempDir dir;
  const std::string target = dir.write("target", "content");
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  auto followed = readFileLimited(link, 100);
  ASSERT_TRUE(followed) << followed.error().text();
  EXPECT_EQ(*followed, "content");
  // Links::kRefuse turns a symlink into an open error rather than following it; a plain path is
  // still read, as the next check shows.
  auto refused = readFileLimited(link, 100, Links::kRefuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "open " + link + ": is a symbolic link");
  EXPECT_EQ(readFileLimited(target, 100, Links::kRefuse).value_or(""), "content");
}

TEST(FileSafetyTest, PrivateFilesEndOwnerOnlyWhateverTheirModeWas) {
  TempDir dir;
  // 0000 is included: even a file with no permission bits must end at 0600 holding the new
  // contents.
  for (mode_t before : {0666u, 0644u, 0000u, 0640u}) {
    const std::string path = dir.write("secret", "old");
    ASSERT_EQ(chmod(path.c_str(), before), 0);
    auto written = writePrivateFile(path, "new secret");
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(modeOf(path), 0600u) << std::oct << before;
    EXPECT_EQ(readAll(path), "new secret");
  }

  // Written in place (a second name, a link): still made owner-only, and
  // before the secret goes in.
  const std::string linked = dir.write("linked", "old");
  const std::string other = dir.path() + "/other-name";
  ASSERT_EQ(link(linked.c_str(), other.c_str()), 0);
  ASSERT_EQ(chmod(linked.c_str(), 0644), 0);
  // The file has a second hard link, so it is written in place: the other name sees the new
  // content and the shared inode's 0600.
  ASSERT_TRUE(writePrivateFile(linked, "s"));
  EXPECT_EQ(readAll(other), "s");
  EXPECT_EQ(modeOf(other), 0600u);

  const std::string target = dir.write("real", "old");
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  const std::string symlinked = dir.path() + "/via-link";
  ASSERT_EQ(symlink("real", symlinked.c_str()), 0);
  // Through a symlink, the target is tightened and written, and the link stays a link.
  ASSERT_TRUE(writePrivateFile(symlinked, "s"));
  EXPECT_TRUE(isLink(symlinked));
  EXPECT_EQ(modeOf(target), 0600u);

  // A secret never goes into a pipe (nor waits for its reader).
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused at open, so the secret is never written into it.
  auto intoFifo = writePrivateFile(fifo, "s");
  ASSERT_FALSE(intoFifo);
  EXPECT_EQ(intoFifo.error().text(), "open " + fifo + ": not a regular file");
}

TEST(FileSafetyTest, ReplacingAnEntryNeverWritesThroughIt) {
  TempDir dir;
  const std::string outside = dir.write("outside", "precious");
  ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
  const std::string link = dir.path() + "/entry-link";
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  const std::string hard = dir.path() + "/entry-hard";
  ASSERT_EQ(::link(outside.c_str(), hard.c_str()), 0);
  const std::string fifo = dir.path() + "/entry-fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string loose = dir.write("entry-loose", "old");
  ASSERT_EQ(chmod(loose.c_str(), 0666), 0);

  // Each kind of entry ends as a fresh regular file with one link and mode 0600: the symlink, the
  // hard link to outside, the FIFO and the loose-mode file.
  for (const std::string& entry : {link, hard, fifo, loose}) {
    auto replaced = replaceFile(entry, "{}\n", 0600);
    ASSERT_TRUE(replaced) << entry << ": " << replaced.error().text();
    struct stat st;
    ASSERT_EQ(lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << entry;
    EXPECT_EQ(st.st_nlink, 1u) << entry;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << entry;
    EXPECT_EQ(readAll(entry), "{}\n");
  }
  // Both the hard link and the symlink pointed at outside, yet its content and mode are untouched.
  EXPECT_EQ(readAll(outside), "precious");
  EXPECT_EQ(modeOf(outside), 0644u);

  // A directory standing at the entry's path is not replaced.
  auto onDir = replaceFile(dir.path(), "x", 0600);
  ASSERT_FALSE(onDir);
  EXPECT_EQ(onDir.error().text(), "open " + dir.path() + ": is a directory");
}

TEST(FileSafetyTest, PrivateFoldersAreMadeOrTightened) {
  TempDir dir;
  const std::string fresh = dir.path() + "/a/b";
  // Both the missing parent a and b are created, each ending at 0700.
  ASSERT_TRUE(makePrivateDir(fresh));
  EXPECT_EQ(modeOf(dir.path() + "/a"), 0700u);
  EXPECT_EQ(modeOf(fresh), 0700u);

  const std::string open = dir.path() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  // chmod after mkdir, since the mode given to mkdir is masked by the umask.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  ASSERT_TRUE(makePrivateDir(open));
  EXPECT_EQ(modeOf(open), 0700u);

  // Another user's folder is theirs to change.
  if (geteuid() == 0) {
    const std::string theirs = dir.path() + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
    // Gives the folder to another user, which needs root.
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(makePrivateDir(theirs));
    // A folder owned by someone else keeps its mode while makePrivateDir still succeeds.
    EXPECT_EQ(modeOf(theirs), 0755u);
  }
}

}  // namespace
}  // namespace quillo::base
