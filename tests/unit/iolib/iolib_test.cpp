// iolib seen from the front end: the requests the terminal and INTERFACE streams send, which an
// end-to-end transcript cannot tell apart (how output is cut into CHAR requests, what READLINE
// carries, when an INTERFACE stream's text goes out).
#include <string>

#include "kernel/iolib/iolib.h"
#include "kernel/proc/calls.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

class IolibTest : public TopLevelTest {
 protected:
  void SetUp() override {
    TopLevelTest::SetUp();
    boot_installed();
  }
  void TearDown() override {
    iolib_close_all();
    TopLevelTest::TearDown();
  }
};

TEST_F(IolibTest, LongTerminalLineIsSentAsAFullBufferThenTheRest) {
  std::string line(300, 'a');
  Requests r = ask("iolib(3, terminal, `" + line + "`):");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], "CHAR: \"" + std::string(256, 'a') + "\"");
  EXPECT_EQ(r[1], "CHAR: \"" + std::string(44, 'a') + "\\n\"");
}

TEST_F(IolibTest, OutputWithoutNewlineIsSentWhenTheWriteEnds) {
  EXPECT_EQ(ask("iolib(5, terminal, \"ab\"):"), (Requests{"CHAR: \"ab\""}));
  // Both channels share one output line.
  EXPECT_EQ(ask(R"(iolib(9, default, "%d\n", 12):)"), (Requests{"CHAR: \"12\\n\""}));
}

TEST_F(IolibTest, ReadlineRequestsNameTheChannel) {
  rec_.answer = intern_name("typed line\nsecond\n");
  EXPECT_EQ(ask("iolib(2, terminal);"), (Requests{"READLINE: terminal", "RESULT: \"typed line\""}));
  // The rest of the answer is read before the next request.
  EXPECT_EQ(ask("iolib(2, terminal);"), (Requests{"RESULT: \"second\""}));
  EXPECT_EQ(ask("iolib(2, default);"), (Requests{"READLINE", "RESULT: \"typed line\""}));
  EXPECT_EQ(ask("iolib(2, -1);"), (Requests{"READLINE: 0", "RESULT: \"typed line\""}));
}

TEST_F(IolibTest, ReadlineEndsWhenTheAnswerIsNotText) {
  rec_.answer = make_integer(5);
  EXPECT_EQ(ask("iolib(2, terminal);"), (Requests{"READLINE: terminal", "RESULT: 0"}));
  // An empty answer is the end of input too, not a line to ask again for.
  rec_.answer = intern_name("");
  EXPECT_EQ(ask("iolib(2, -1);"), (Requests{"READLINE: 0", "RESULT: 0"}));
  EXPECT_EQ(ask("iolib(4, default, 3);"), (Requests{"READLINE", "RESULT: 0"}));
}

TEST_F(IolibTest, InterfaceStreamSendsEachLineAsItsRequest) {
  EXPECT_EQ(ask("h := iolib(1, INTERFACE_HELP, WRITE):"), Requests{});
  EXPECT_EQ(ask(R"(iolib(5, h, "one\ntw"):)"), (Requests{"HELP: \"one\\n\""}));
  // No input: a read ends at once.
  EXPECT_EQ(ask("iolib(2, h);"), (Requests{"RESULT: 0"}));
  // What is left goes out when the stream is closed.
  EXPECT_EQ(ask("iolib(7, h):"), (Requests{"HELP: \"tw\""}));
}

}  // namespace
