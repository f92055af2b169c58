// The key queue of the raw keyboard: order kept across growth from a wrapped ring, and keys
// queued first by the editor ahead of keys typed before; completion from the command list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tty/tty.h"

namespace {

std::string drain_queue() {
  std::string keys;
  for (int key; (key = tty_pop_key()) >= 0;) keys.push_back(static_cast<char>(key));
  return keys;
}

TEST(KeyQueue, KeepsOrderWhileGrowingFromAWrappedRing) {
  drain_queue();
  std::string expected;
  // Wrap the ring first, so that the growth copies a ring whose start is not at 0.
  for (int i = 0; i < 700; ++i) tty_push_key('a' + i % 26);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(tty_pop_key(), 'a' + i % 26);
  for (int i = 0; i < 3000; ++i) {  // 1019, then 2038, then 4076 keys of room
    char key = static_cast<char>(' ' + i % 95);
    tty_push_key(key);
    expected.push_back(key);
  }
  EXPECT_EQ(drain_queue(), expected);
  EXPECT_EQ(tty_pop_key(), -1);
}

TEST(KeyQueue, KeysQueuedFirstComeBeforeTypedOnes) {
  drain_queue();
  for (char c : std::string("typed")) tty_push_key(c);
  for (char c : std::string("tsrif")) tty_push_key_front(c);
  EXPECT_EQ(drain_queue(), "firsttyped");
  // A pushed recall of n = 5: the previous line, then three steps right.
  const int recall[] = {16, 6, 6, 6};
  EXPECT_TRUE(tty_queue_keys(recall, 4));
  EXPECT_EQ(drain_queue(), std::string("\x10\x06\x06\x06"));
}

// The list under HOME: "# " starts a comment line, "#" before another character is dropped.
TEST(Completion, CompletesFromTheListUnderHome) {
  std::string home = ::testing::TempDir() + "orvex_completion_home";
  ASSERT_EQ(std::system(("mkdir -p " + home).c_str()), 0);
  std::FILE* list = std::fopen((home + "/.orvexcmds").c_str(), "w");
  ASSERT_NE(list, nullptr);
  std::fputs("# commands\nplot\nplot3d\n#print\nsolve\n", list);
  std::fclose(list);
  setenv("HOME", home.c_str(), 1);
  drain_queue();

  EXPECT_EQ(tty_complete("x:=pl", 5), 1);  // plot and plot3d share "plot"
  EXPECT_EQ(drain_queue(), "ot");
  EXPECT_EQ(tty_complete("pri", 3), 1);
  EXPECT_EQ(drain_queue(), "nt");
  EXPECT_EQ(tty_complete("so", 2), 1);
  EXPECT_EQ(drain_queue(), "lve");
  EXPECT_EQ(tty_complete("plot", 4), 0);  // nothing beyond the common prefix
  EXPECT_EQ(tty_complete("x+", 2), 0);    // no word before the cursor
  EXPECT_EQ(tty_complete("zz", 2), 0);
  EXPECT_EQ(drain_queue(), "");
}

}  // namespace
