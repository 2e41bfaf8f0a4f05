// writeFileAtomic against targets that are not regular files, and against
// places where nothing can be written. A failed write must leave no file and
// no temporary behind; a device must never be swapped for a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>

#include "base/file.h"
#include "support/run_process.h"

namespace quillo::base {
namespace {

// Everything in `dir` except the names listed.
std::vector<std::string> entriesBesides(const std::string& dir,
                                        const std::vector<std::string>& expected) {
  std::vector<std::string> extra;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
  }
  return extra;
}

// Character device nodes made inside a temporary directory, so that a
// faulty write replaces only the test's own node. Needs the right to make
// device nodes; skipped without it.
TEST(FileTargetsTest, DevicesAreWrittenIntoNotReplaced) {
  quillo::testing::TempDir dir;
  const std::string full = dir.path() + "/full", null = dir.path() + "/null";
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
      mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here";
  }
  auto onFull = writeFileAtomic(full, "<p>article</p>", 0644);
  ASSERT_FALSE(onFull.has_value());
  ASSERT_NE(onFull.error().find<SystemError>(), nullptr);
  EXPECT_EQ(onFull.error().find<SystemError>()->code(), ENOSPC) << onFull.error().text();
  EXPECT_EQ(onFull.error().text().rfind("write " + full + ": ", 0), 0u) << onFull.error().text();

  EXPECT_TRUE(writeFileAtomic(null, "<p>article</p>", 0644).has_value());

  for (const std::string& node : {full, null}) {
    struct stat st;
    ASSERT_EQ(stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
  }
  EXPECT_EQ(entriesBesides(dir.path(), {"full", "null"}), std::vector<std::string>{});
}

TEST(FileTargetsTest, UnwritablePlacesFailWithoutLeavingAnything) {
  quillo::testing::TempDir dir;
  const std::string file = dir.write("file", "kept");
  struct Case {
    std::string name;
    std::string path;
    int errnoCode;
  };
  const Case cases[] = {
      {"parent is a file", file + "/out.html", ENOTDIR},
      {"missing parent", dir.path() + "/missing/out.html", ENOENT},
      {"target is a directory", dir.path(), EISDIR},
  };
  for (const auto& c : cases) {
    auto got = writeFileAtomic(c.path, "<p>x</p>", 0644);
    ASSERT_FALSE(got.has_value()) << c.name;
    ASSERT_NE(got.error().find<SystemError>(), nullptr) << c.name;
    EXPECT_EQ(got.error().find<SystemError>()->code(), c.errnoCode)
        << c.name << ": " << got.error().text();
  }
  EXPECT_EQ(quillo::testing::readAll(file), "kept");
  EXPECT_EQ(entriesBesides(dir.path(), {"file"}), std::vector<std::string>{});
}

// The files a command produces: a pipe, a device or a link to one is refused
// without being opened for long or written, and nothing is left behind.
TEST(FileTargetsTest, WriteRegularFileRefusesAnythingButARegularFile) {
  quillo::testing::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir.path() + "/fifo-link");
  for (const std::string& path : {fifo, dir.path() + "/fifo-link", std::string("/dev/null")}) {
    auto got = writeRegularFile(path, "<p>x</p>", 0644);
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_TRUE(got.error().is(ErrNotRegularFile)) << got.error().text();
    EXPECT_EQ(got.error().text(), "open " + path + ": not a regular file");
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entriesBesides(dir.path(), {"fifo", "fifo-link"}), std::vector<std::string>{});

  const std::string file = dir.write("file", "old");
  ASSERT_TRUE(writeRegularFile(file, "new", 0644).has_value());
  EXPECT_EQ(quillo::testing::readAll(file), "new");
}

}  // namespace
}  // namespace quillo::base
