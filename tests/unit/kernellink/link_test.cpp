// The abstract kernel link over a transport in memory: error texts, states, the request and
// reply protocol and the framing of strings and DAGs.
#include "kernellink/link.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/core/roots.h"
#include "tests/unit/io/io_fixture.h"

namespace {

// Bytes to read in `input`, bytes written in `output`; a write fails once `broken` is set.
class MemoryLink : public KL_KernelLink {
 public:
  // No start step runs in these tests, so the state is set to idle by hand. A fresh link can then
  // take SendRequest at once.
  MemoryLink() : KL_KernelLink(KL_LinkParams()) { state_ = KL_IDLE; }
  int ReadCh() override {
    // An empty input reads as the end of the connection, -1. The cast below keeps byte 255 from
    // turning into that same -1.
    if (input.empty()) return -1;
    int c = static_cast<unsigned char>(input[0]);
    input.erase(0, 1);
    return c;
  }
  // A failed write stores nothing, returns nonzero and marks the link dead here, in the transport.
  // This is where the KL_DEAD seen after a failed SendRequest comes from.
  int WriteBytes(const char* data, int count) override {
    if (broken) {
      state_ = KL_DEAD;
      return 1;
    }
    output.append(data, static_cast<std::size_t>(count));
    return 0;
  }
  // Waiting input is what turns a busy link into KL_REPLY_READY when GetStatus asks.
  int getServerStatus() override { return input.empty() ? 0 : 1; }
  int Interrupt() override { return 0; }
  void SetState(int state) { state_ = state; }
  void SetErrors(int k, int os) {
    kError_ = k;
    osError_ = os;
  }
  KL_LinkParams& MutableParams() { return params_; }

  std::string input, output;
  bool broken = false;
};

// The .m text of a DAG as the link writes it.
std::string encoded(Dag d) {
  // A fresh link per call, so the result holds this DAG and its end byte and nothing sent earlier.
  MemoryLink link;
  link.WriteDAG(d);
  return link.output;
}

Dag request(const char* stream) {
  // A request is a call with an empty argument sequence: "DONE" gives INTERFACE_DONE().
  return dag_of(TAG_FUNCTION, {name((std::string("INTERFACE_") + stream).c_str()), seq_of({})});
}

using KernelLink = IoTest;

TEST_F(KernelLink, ErrorTextsByCode) {
  const struct {
    int kError, osError;
    const char* text;
  } cases[] = {
      {0, 0, "no error information available"},
      {1, 0, "unable to start server process"},
      {2, 0, "initialization encountered errors, possible library problem"},
      {3, 0, "invalid parameters for server"},
      {4, 0, "unable to connect to server"},
      {5, 32, "server encountered OS error 32"},
      {9, 0, "unexpected server error 9, no information"},
  };
  for (const auto& c : cases) {
    MemoryLink link;
    // Code 5 puts the OS error into the text, and 9, which has no text of its own, puts in the
    // code itself.
    link.SetErrors(c.kError, c.osError);
    EXPECT_STREQ(link.GetErrorText(), c.text);
    // Composed once: a later change of the code leaves the text as it was.
    link.SetErrors(1, 0);
    EXPECT_STREQ(link.GetErrorText(), c.text);
  }
  // The second value sits above the low four bits: 3 * 16 = 48.
  EXPECT_EQ(kl_status_word(2, 0), 2u);
  EXPECT_EQ(kl_status_word(0, 3), 48u);
}

TEST_F(KernelLink, ErrorTextIsCutAt256Characters) {
  MemoryLink link;
  std::string long_text(400, 'e');
  // The long text goes in as an argument of the format, so the cut applies to the composed result:
  // 400 characters become 256, not counting the terminator.
  link.SetErrorText("%s", long_text.c_str());
  EXPECT_EQ(std::string(link.GetErrorText()), long_text.substr(0, 256));
}

TEST_F(KernelLink, RepliesMoveTheStates) {
  MemoryLink link;
  GcRoot statement(name("x"));
  // The flag goes out as one byte ahead of the DAG, and a nonzero value is reduced to 1: 5 is sent
  // as \001.
  ASSERT_EQ(link.SendRequest(statement, 5), 0);
  EXPECT_EQ(link.output, std::string("\001") + encoded(statement));
  EXPECT_EQ(link.GetStatus(), KL_BUSY);
  // Nothing waiting: no reply, still busy.
  EXPECT_FALSE(link.ReceiveReply(0));
  EXPECT_EQ(link.GetStatus(), KL_BUSY);

  // GetStatus reports the reply without consuming it; the bytes stay for ReceiveReply.
  link.input = encoded(request("RESULT"));
  EXPECT_EQ(link.GetStatus(), KL_REPLY_READY);
  Dag reply = link.ReceiveReply(0);
  ASSERT_TRUE(reply);
  // RESULT leaves the statement running, so the link goes back to busy. It takes INTERFACE_DONE,
  // below, to make it idle and ready for another statement.
  EXPECT_EQ(link.GetStatus(), KL_BUSY);
  link.input = encoded(request("DONE"));
  EXPECT_TRUE(link.ReceiveReply(0));
  EXPECT_EQ(link.GetStatus(), KL_IDLE);

  // Flag 0 sends a zero byte.
  link.output.clear();
  link.SendRequest(statement, 0);
  EXPECT_EQ(link.output[0], '\0');
}

TEST_F(KernelLink, ADeadLinkSendsNothing) {
  MemoryLink link;
  link.SetState(KL_DEAD);
  GcRoot statement(name("x"));
  EXPECT_EQ(link.SendRequest(statement, 1), 1);
  // The flag is recorded although the send was refused and no byte went out.
  EXPECT_EQ(link.RequestFlag(), 1);
  EXPECT_EQ(link.output, "");
  EXPECT_FALSE(link.ReceiveReply(1));

  MemoryLink failing;
  // This link starts idle, so SendRequest gets as far as writing. The write fails and kills the
  // link, and the SendDAG after it fails too.
  failing.broken = true;
  EXPECT_EQ(failing.SendRequest(statement, 1), 1);
  EXPECT_EQ(failing.GetStatus(), KL_DEAD);
  EXPECT_FALSE(failing.SendDAG(statement));
}

TEST_F(KernelLink, ArgumentsCarryOnlyTheKernelOptions) {
  MemoryLink link;
  link.MutableParams().arguments.Append("xorvex");
  ASSERT_EQ(link.SendArguments(), 0);
  // The message is the count as decimal text, then the words, with a NUL after the count and after
  // each word, then the end byte: 2 + 7 + 1 = 10 bytes. The length is given because the literal
  // holds NULs that would otherwise cut it short.
  EXPECT_EQ(link.output, std::string("1\0xorvex\0\001", 10));

  MemoryLink options;
  for (const char* a : {"xorvex", "-q", "sheet.oxw", "-b", "/lib"})
    options.MutableParams().arguments.Append(a);
  ASSERT_EQ(options.SendArguments(), 0);
  // "sheet.oxw" is dropped and the count is that of the words left, 4. The value "/lib" stays with
  // its "-b".
  EXPECT_EQ(options.output, std::string("4\0xorvex\0-q\0-b\0/lib\0\001", 21));
  options.broken = true;
  // Failure is -1 here, where SendRequest returns 1.
  EXPECT_EQ(options.SendArguments(), -1);
}

TEST_F(KernelLink, GetStringStopsAtTheNulOrTheSize) {
  MemoryLink link;
  // Filled with z so that a byte GetString did not write can be told from one it did.
  char buffer[8] = "zzzzzzz";
  link.input = "abcd";
  EXPECT_EQ(link.GetString(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 5), "abcdz");  // no terminator stored
  link.input = std::string("ab\0cd", 5);
  // Finding the NUL returns 0, not the length, and stores the NUL. Filling the size returns the
  // size, as above, and input that ends before either returns -1, as below.
  EXPECT_EQ(link.GetString(buffer, 8), 0);
  EXPECT_STREQ(buffer, "ab");
  link.input = "a";
  EXPECT_EQ(link.GetString(buffer, 8), -1);
}

TEST_F(KernelLink, ADagNeedsTheEndByteAfterIt) {
  MemoryLink link;
  std::string text = encoded(request("PRINT"));
  ASSERT_EQ(text.back(), '\001');
  // Only printable characters inside the object.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) EXPECT_TRUE(text[i] >= 33 && text[i] <= 126);

  link.input = text;
  EXPECT_TRUE(link.ReadDAG());
  // Another byte in place of the end byte drops the object; what follows is the next message.
  link.input = text.substr(0, text.size() - 1) + "X" + text;
  EXPECT_FALSE(link.ReadDAG());
  EXPECT_EQ(link.input, text);
  EXPECT_TRUE(link.ReadDAG());
}

TEST_F(KernelLink, AMalformedDagIsReportedAndItsEndByteRead) {
  MemoryLink link;
  // 127 lies just past the printable range 33 to 126, so it cannot begin an object.
  link.input = "\177\001rest";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(link.ReadDAG());
  std::string err = testing::internal::GetCapturedStderr();
  // Compares the start alone: rfind from position 0 can match nowhere else.
  EXPECT_EQ(err.rfind("Input Error at ", 0), 0u) << err;
  link.input = "";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(link.ReadDAG());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input Error at 0: unexpected end of input\n");
}

}  // namespace
