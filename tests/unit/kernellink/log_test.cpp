// The kernel-link log: the process-id prefix, one newline, the cut at 1023 characters, the off
// switch, the log file and the DAG dump.
#include "kernellink/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/unit/io/io_fixture.h"

namespace {

// The log is reached through free functions and so is shared by the whole process. SetUp points it
// at a temporary file and turns it on, and TearDown turns it off again so that later tests do not
// inherit it.
class Log : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    sink_ = std::tmpfile();
    kl_log_set_stream(sink_);
    kl_log_enable();
  }
  void TearDown() override {
    kl_log_disable();
    kl_log_close();
    IoTest::TearDown();
  }
  std::string written() {
    // Text may still sit in the stream's buffer, so it is flushed before reading from the start.
    std::fflush(sink_);
    std::rewind(sink_);
    std::string out;
    int c;
    while ((c = std::fgetc(sink_)) != EOF) out.push_back(static_cast<char>(c));
    return out;
  }
  std::string prefix() { return std::to_string(getpid()) + ": "; }
  std::FILE* sink_ = nullptr;
};

TEST_F(Log, OneLineWithTheProcessIdAndOneNewline) {
  print_message("starting");
  // A newline already in the format is not doubled, while the message above gets one added.
  print_message("rc = %d, %d\n", 2, 0);
  EXPECT_EQ(written(), prefix() + "starting\n" + prefix() + "rc = 2, 0\n");
}

TEST_F(Log, LongLinesAreCutAt1023Characters) {
  std::string text(2000, 'x');
  print_message("%s", text.c_str());
  std::string line = written();
  // The limit counts the prefix and the newline. With process id 12345 the prefix takes 7
  // characters, which leaves 1015 of the 2000 x's.
  EXPECT_EQ(line.size(), 1023u);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.rfind(prefix(), 0), 0u);
}

TEST_F(Log, OffWritesNothing) {
  kl_log_disable();
  print_message("starting");
  // Switched on, a null DAG would write a line of its own, so this shows that the switch covers
  // the dump too.
  kl_log_dag(Dag());
  EXPECT_EQ(written(), "");
}

TEST_F(Log, AnUnopenableFileKeepsTheStream) {
  EXPECT_EQ(kl_log_open("/nonexistent-directory/kl.log"), 1);
  print_message("still here");
  EXPECT_EQ(written(), prefix() + "still here\n");
}

TEST_F(Log, DagsInLinearForm) {
  kl_log_dag(Dag());
  kl_log_dag(dag_of(TAG_FUNCTION, {name("INTERFACE_DONE"), seq_of({})}));
  // DAG lines carry no process id, unlike those of print_message.
  EXPECT_EQ(written(), "0 (pointer is 0)\nINTERFACE_DONE()\n");
}

}  // namespace
