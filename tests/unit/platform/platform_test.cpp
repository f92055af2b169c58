// The platform layer's answers that need no display: paths, temporary files, text positions.
#include "worksheet/app/platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Platform, SettingsPathIsComputedOnceFromHome) {
  setenv("HOME", "/home/u", 1);
  const char* first = platform::settingsFilePath();
  EXPECT_STREQ(first, "/home/u/.xorvexv5rc");
  setenv("HOME", "/elsewhere", 1);
  EXPECT_EQ(platform::settingsFilePath(), first);
  EXPECT_STREQ(platform::settingsFilePath(), "/home/u/.xorvexv5rc");
}

TEST(Platform, SettingsPathWithoutHomeIsTheBareName) {
  unsetenv("HOME");
  EXPECT_STREQ(platform::settingsFilePath(), ".xorvexv5rc");
}

TEST(Platform, FileNamesAndTextPositions) {
  struct {
    const char* path;
    const char* name;
  } names[] = {{"/a/b/c.oxw", "c.oxw"}, {"c.oxw", "c.oxw"}, {"/a/b/", ""}, {"/", ""}, {"", ""}};
  for (const auto& c : names) {
    const char* got = platform::fileNameOf(c.path);
    EXPECT_STREQ(got, c.name) << c.path;
    EXPECT_GE(got, c.path) << "the answer points into the path";
  }
  // Positions move by one byte and never read the text: a null text is fine.
  for (int position : {0, 1, 41, -1}) {
    EXPECT_EQ(platform::nextCharPos(nullptr, position), position + 1);
    EXPECT_EQ(platform::prevCharPos(nullptr, position), position - 1);
    EXPECT_EQ(platform::charBoundary(nullptr, position), position);
    EXPECT_EQ(platform::canBreakBefore(nullptr, position), 1);
    EXPECT_EQ(platform::canBreakAfter(nullptr, position), 1);
  }
  EXPECT_EQ(platform::charSize(), 1);
  EXPECT_EQ(platform::isWideChar(0xE9), 0);
}

TEST(Platform, TemporaryFilesAreNewPrivateAndOpen) {
  char dir[] = "/tmp/orvex_platform_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("TMPDIR", dir, 1);
  platform::TempFile a = platform::tempFileName();
  platform::TempFile b = platform::tempFileName();
  ASSERT_NE(a.stream, nullptr);
  ASSERT_NE(b.stream, nullptr);
  EXPECT_NE(a.name, b.name);
  EXPECT_EQ(a.name.rfind(std::string(dir) + "/", 0), 0u) << a.name;
  struct stat info;
  ASSERT_EQ(lstat(a.name.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The stream is the file: what is written through it is there under the name.
  ASSERT_EQ(std::fputs("worksheet", a.stream), 1);
  std::fclose(a.stream);
  std::fclose(b.stream);
  ASSERT_EQ(lstat(a.name.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 9);
  EXPECT_EQ(platform::remove(a.name.c_str()), 0);
  EXPECT_EQ(platform::remove(a.name.c_str()), -1);
  EXPECT_EQ(platform::remove(b.name.c_str()), 0);
  // No file can be made in a directory that does not exist.
  setenv("TMPDIR", "/nonexistent/orvex", 1);
  platform::TempFile none = platform::tempFileName();
  EXPECT_EQ(none.stream, nullptr);
  EXPECT_TRUE(none.name.empty());
  rmdir(dir);
}

}  // namespace
