// Files replaced whole: nothing of a failed or abandoned write reaches the target, and no
// temporary is left behind; whole reads and writes across a pipe.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/sysio/atomic_file.h"
#include "kernel/sysio/fdio.h"

namespace {

// Each test works in a fresh scratch directory and checks both the content of the target file and
// the list of names in the directory, so a leftover temporary shows up as an extra entry. The
// AtomicFile objects live in inner blocks where their destructor has to run before the checks,
// since that is what cleans up an uncommitted write. The last test uses no directory and passes
// data through a pipe instead.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/orvex-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The names are collected in full before the first unlink, so the directory does not change
    // while it is being read. It has to be empty for rmdir to succeed.
    for (const std::string& name : entries()) ::unlink((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
  }
  // readdir promises no order and the names are not sorted; the tests compare against lists of a
  // single name, where that does not matter.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
    return names;
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller goes on.
  static void write(const std::string& file, const char* text) { std::ofstream(file) << text; }
  std::string dir_;
};

TEST_F(AtomicFileTest, CommitReplacesAndKeepsTheModeOfTheOldFile) {
  write(path("f"), "old");
  ::chmod(path("f").c_str(), 0640);
  {
    AtomicFile out;
    ASSERT_TRUE(out.open(path("f").c_str()));
    std::fputs("new", out.stream());
    EXPECT_EQ(contents(path("f")), "old");  // nothing visible before the commit
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(contents(path("f")), "new");
  struct stat st {};
  ::stat(path("f").c_str(), &st);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesTheTargetAndNoTemporary) {
  write(path("f"), "old");
  {
    AtomicFile out;
    ASSERT_TRUE(out.open(path("f").c_str()));
    // No commit follows, so leaving the block is what discards the write.
    std::fputs("partial", out.stream());
  }
  EXPECT_EQ(contents(path("f")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

// A write the file system refuses (here the file-size limit, with SIGXFSZ ignored so that the
// write fails with EFBIG) shows when the stream is flushed: nothing is replaced and no temporary
// stays.
TEST_F(AtomicFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  write(path("f"), "old");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so an unprivileged process can raise it
  // again afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool committed;
  {
    AtomicFile out;
    ASSERT_TRUE(out.open(path("f").c_str()));
    const std::string block(512, 'x');
    // 8 blocks of 512 make 4096 bytes against a limit of 1024. The results of fputs are ignored on
    // purpose: buffering can delay the failure, and it is commit that must report it.
    for (int i = 0; i < 8; ++i) std::fputs(block.c_str(), out.stream());
    committed = out.commit();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(committed);
  EXPECT_EQ(contents(path("f")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, LinkIsFollowedAndUnwritableTargetRefused) {
  write(path("real"), "old");
  ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
  {
    AtomicFile out;
    ASSERT_TRUE(out.open(path("link").c_str()));
    // Writes through the descriptor rather than the stream, so commit must also work when stdio
    // has seen no data.
    ASSERT_NE(::write(out.fd(), "new", 3), -1);
    ASSERT_TRUE(out.commit());
  }
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a regular file.
  ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents(path("real")), "new");
  // Root may write whatever the mode says, so the refusal can be tested only as another user.
  if (::geteuid() != 0) {
    ::chmod(path("real").c_str(), 0444);
    AtomicFile out;
    EXPECT_FALSE(out.open(path("real").c_str()));
  }
  AtomicFile missing_directory;
  EXPECT_FALSE(missing_directory.open(path("no/such").c_str()));
}

TEST(FdIo, WholeTransfersAndTheEndOfInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text(3000, 'x');
  // Nothing reads until this call returns, so the text must fit in the pipe's buffer or the write
  // would block.
  ASSERT_TRUE(fd_write_all(fds[1], text.data(), text.size()));
  ::close(fds[1]);
  std::string got(3000, '\0');
  EXPECT_TRUE(fd_read_all(fds[0], got.data(), got.size()));
  EXPECT_EQ(got, text);
  char more;
  // With the write end closed and the 3000 bytes consumed, the next read meets the end of input,
  // which counts as failure because the one byte asked for never came.
  EXPECT_FALSE(fd_read_all(fds[0], &more, 1));
  ::close(fds[0]);
}

}  // namespace
