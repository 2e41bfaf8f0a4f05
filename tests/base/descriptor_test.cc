// The one read loop and the one write loop: bounds, partial transfers and
// the errors callers build their messages from.
#include "base/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "base/file.h"
#include "support/run_process.h"

namespace quillo::base {
namespace {

// A pipe whose ends close with the test.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void closeWriter() {
    close(fds[1]);
    fds[1] = -1;
  }
};

TEST(DescriptorTest, ReadsUpToTheLimitAndRefusesMore) {
  struct Case {
    size_t size, limit;
    bool fits;
  } cases[] = {{0, 0, true},           {10, 10, true},          {11, 10, false},
               {200000, 200000, true}, {200001, 200000, false}, {300000, 1, false}};
  // The reader stops early on the larger cases; the writer then meets a
  // closed pipe.
  std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    Pipe p;
    // Written from a thread, since the pipe holds less than the larger cases.
    std::thread writer([&] {
      (void)writeAll(p.fds[1], std::string(c.size, 'x'));
      p.closeWriter();
    });
    auto got = readAll(p.fds[0], "stdin", c.limit);
    // Unblocks the writer when the reader stopped early.
    close(p.fds[0]);
    p.fds[0] = -1;
    writer.join();
    if (c.fits) {
      ASSERT_TRUE(got.has_value()) << c.size << ": " << got.error().text();
      EXPECT_EQ(got->size(), c.size);
    } else {
      ASSERT_FALSE(got.has_value()) << c.size;
      const auto* tooLarge = got.error().find<FileTooLargeError>();
      ASSERT_NE(tooLarge, nullptr) << got.error().text();
      EXPECT_EQ(tooLarge->limit(), c.limit);
      EXPECT_EQ(got.error().text(), "read stdin: file too large");
    }
  }
  std::signal(SIGPIPE, SIG_DFL);
}

TEST(DescriptorTest, ReadsADeviceOnlyToItsBound) {
  int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto got = readAll(fd, "/dev/zero", 1 << 20);
  close(fd);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find<FileTooLargeError>(), nullptr);
}

TEST(DescriptorTest, FailuresCarryTheErrno) {
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto got = readAll(fd, "the root", 100);
  close(fd);
  ASSERT_FALSE(got.has_value());
  ASSERT_NE(got.error().find<SystemError>(), nullptr);
  EXPECT_EQ(got.error().find<SystemError>()->code(), EISDIR);
  EXPECT_EQ(got.error().text(), "read the root: is a directory");

  fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    EXPECT_EQ(writeAll(fd, "x"), std::unexpected(ENOSPC));
    close(fd);
  }
  EXPECT_EQ(writeAll(-1, "x"), std::unexpected(EBADF));
  EXPECT_TRUE(writeAll(-1, "").has_value());  // nothing to write, nothing to fail

  // A reader that has gone away: EPIPE, not a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe p;
  close(p.fds[0]);
  p.fds[0] = -1;
  EXPECT_EQ(writeAll(p.fds[1], "x"), std::unexpected(EPIPE));
  std::signal(SIGPIPE, SIG_DFL);
}

TEST(DescriptorTest, WritesEverythingAcrossPartialWrites) {
  // More than a pipe holds, so the writes are partial while the reader
  // drains the other end.
  const std::string data(1 << 20, 'q');
  Pipe p;
  std::string read;
  std::thread reader([&] {
    auto got = readAll(p.fds[0], "pipe", data.size());
    if (got) read = std::move(*got);
  });
  EXPECT_TRUE(writeAll(p.fds[1], data).has_value());
  p.closeWriter();
  reader.join();
  EXPECT_EQ(read, data);
}

}  // namespace
}  // namespace quillo::base
