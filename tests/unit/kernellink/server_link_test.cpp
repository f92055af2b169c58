// The server end: the pipes named in PIPES_TRANSFER_VAR, the buffered writes that send a
// message whole, reads to the end of the connection, the argument message, and the in-process
// kernel's interrupt flag outside a statement.
#include "kernellink/server_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernellink/log.h"
#include "tests/unit/io/io_fixture.h"

namespace {

TEST(PipeVariable, OnlyTwoDecimalDescriptorsSeparatedByABlank) {
  const struct {
    const char* text;
    bool valid;
    int read_fd, write_fd;
  } cases[] = {
      {"7 8", true, 7, 8},     {"12 345", true, 12, 345}, {"7", false, 0, 0},
      {"7 8 9", false, 0, 0},  {"7  8", false, 0, 0},     {" 7 8", false, 0, 0},
      {"-1 8", false, 0, 0},   {"7 8x", false, 0, 0},     {"7,8", false, 0, 0},
      {"", false, 0, 0},       {"99999999999 8", false, 0, 0},
  };
  // The form is strict: a second blank, a sign, a leading blank or anything after the second
  // number is refused, and so is 99999999999, which does not fit an int.
  for (const auto& c : cases) {
    int r = -1, w = -1;
    EXPECT_EQ(kl_parse_pipe_descriptors(c.text, &r, &w), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(r, c.read_fd);
      EXPECT_EQ(w, c.write_fd);
    }
  }
  int r, w;
  // Null is what getenv gives for an unset variable, so it has to be refused and not read.
  EXPECT_FALSE(kl_parse_pipe_descriptors(nullptr, &r, &w));
}

// Two pipes: the client reads what `to_client` gets and writes into `from_client`.
class PipeClient : public IoTest {
 protected:
  // The order matters: the pipes must exist before their numbers go into the variable, and the
  // variable must be set before the client is built, because the constructor reads and removes it.
  void SetUp() override {
    IoTest::SetUp();
    ASSERT_EQ(pipe(to_client_), 0);
    ASSERT_EQ(pipe(from_client_), 0);
    // The client gets the read end of one pipe and the write end of the other. With pipes {5, 6}
    // and {7, 8} the text is "5 8", and the test keeps 6 and 7.
    std::string text = std::to_string(to_client_[0]) + " " + std::to_string(from_client_[1]);
    setenv("PIPES_TRANSFER_VAR", text.c_str(), 1);
    client_ = new KL_PipeClient();
  }
  void TearDown() override {
    delete client_;
    // Closes the test's own two ends; the two handed to the client are left to it.
    for (int fd : {to_client_[1], from_client_[0]}) close(fd);
    IoTest::TearDown();
  }
  int waiting() {  // bytes the client has written so far
    // FIONREAD counts the unread bytes without blocking, so a test can see that nothing has been
    // sent yet.
    int n = 0;
    ioctl(from_client_[0], FIONREAD, &n);
    return n;
  }
  std::string drain() {
    // Asks for exactly what is waiting, since a read on an empty open pipe would block the test.
    std::string out(static_cast<std::size_t>(waiting()), '\0');
    if (!out.empty() && read(from_client_[0], out.data(), out.size()) < 0) out.clear();
    return out;
  }
  void feed(const std::string& bytes) {
    ASSERT_EQ(write(to_client_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int to_client_[2], from_client_[2];
  KL_PipeClient* client_ = nullptr;
};

TEST_F(PipeClient, TakesItsDescriptorsFromTheVariableAndRemovesIt) {
  EXPECT_EQ(client_->OsError(), 0);
  EXPECT_EQ(client_->ReadDescriptor(), to_client_[0]);
  EXPECT_EQ(client_->WriteDescriptor(), from_client_[1]);
  EXPECT_EQ(std::getenv("PIPES_TRANSFER_VAR"), nullptr);
  // The kernel's children never inherit them.
  EXPECT_NE(fcntl(to_client_[0], F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(from_client_[1], F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(PipeClient, WithoutTheVariableThereAreNoPipes) {
  // Unset, unreadable, and well formed but naming descriptors the test has not opened: the three
  // end in the same error, and the variable is gone afterwards. The cast gives the list a single
  // element type.
  for (const char* text : {static_cast<const char*>(nullptr), "garbage", "900 901"}) {
    if (text) {
      setenv("PIPES_TRANSFER_VAR", text, 1);
    } else {
      unsetenv("PIPES_TRANSFER_VAR");
    }
    KL_PipeClient none;
    EXPECT_EQ(none.OsError(), 3) << (text ? text : "unset");
    EXPECT_EQ(none.ReadCh(), -1);
    EXPECT_EQ(std::getenv("PIPES_TRANSFER_VAR"), nullptr);
  }
}

TEST_F(PipeClient, AMessageGoesOutWhenItsEndByteIsWritten) {
  EXPECT_EQ(client_->WriteBytes("0123456789", 10), 0);
  // Ten bytes without an end byte stay in the client's buffer.
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(client_->PutEnd(), 0);
  EXPECT_EQ(drain(), "0123456789\001");

  // 2048 bytes or more go out at once, unbuffered.
  std::string big(2048, 'b');
  EXPECT_EQ(client_->WriteBytes(big.data(), 2048), 0);
  EXPECT_EQ(drain(), big);

  // What does not fit pushes the pending bytes out first, then goes out itself.
  std::string pending(2000, 'p'), more(100, 'm');
  EXPECT_EQ(client_->WriteBytes(pending.data(), 2000), 0);
  EXPECT_EQ(waiting(), 0);
  // 2000 + 100 is more than 2048, so the pending bytes leave first and the order is kept.
  EXPECT_EQ(client_->WriteBytes(more.data(), 100), 0);
  EXPECT_EQ(drain(), pending + more);
}

TEST_F(PipeClient, AWriteToAClosedPipeKillsTheLink) {
  // Without this, writing to a pipe with no reader would end the test process by signal instead of
  // failing with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  close(from_client_[0]);
  // Gives TearDown an open descriptor to close in this slot.
  from_client_[0] = open("/dev/null", O_RDONLY);
  // The end byte forces the buffer out, so the error shows in this very call; a bare "x" would
  // just have been buffered.
  EXPECT_NE(client_->WriteBytes("x\001", 2), 0);
  EXPECT_TRUE(client_->Dead());
  EXPECT_EQ(client_->OsError(), EPIPE);
  // Once dead, the link refuses even a byte that would fit the buffer.
  EXPECT_NE(client_->WriteBytes("y", 1), 0);
  std::signal(SIGPIPE, SIG_DFL);
}

TEST_F(PipeClient, TheEndOfTheConnectionIsLoggedOnce) {
  std::FILE* sink = std::tmpfile();
  kl_log_set_stream(sink);
  kl_log_enable();
  feed("ab");
  // Closing the last write end gives the reader its end of file, but the two bytes already in the
  // pipe are still delivered first.
  close(to_client_[1]);
  to_client_[1] = open("/dev/null", O_WRONLY);
  EXPECT_EQ(client_->ReadCh(), 'a');
  EXPECT_EQ(client_->ReadCh(), 'b');
  EXPECT_EQ(client_->ReadCh(), -1);
  EXPECT_EQ(client_->ReadCh(), -1);
  EXPECT_FALSE(client_->ReadMessage());
  kl_log_disable();
  std::rewind(sink);
  char line[128] = "";
  ASSERT_NE(std::fgets(line, sizeof line, sink), nullptr);
  EXPECT_NE(std::string(line).find(": Connection terminated\n"), std::string::npos) << line;
  // Two failed reads and a failed ReadMessage came before, yet there is no second line.
  EXPECT_EQ(std::fgets(line, sizeof line, sink), nullptr);
  kl_log_close();
}

TEST_F(PipeClient, ReceivesTheArgumentMessage) {
  // The same framing that SendArguments writes: 2 + 5 + 3 + 1 = 11 bytes, with the length given
  // because of the NULs inside.
  feed(std::string("2\0prog\0-q\0\001", 11));
  KL_ArgList list;
  EXPECT_EQ(client_->ReceiveArguments(list), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.At(0), "prog");
  EXPECT_STREQ(list.At(1), "-q");

  feed(std::string("2\0prog\0-q\0X", 11));
  KL_ArgList again;
  // A wrong end byte is found after the words have been stored, so the list is already filled when
  // the call fails. Callers must go by the result, not by the count.
  EXPECT_EQ(client_->ReceiveArguments(again), -1);
  EXPECT_EQ(again.Count(), 2);

  // A count that is no number counts none.
  feed(std::string("many\0\001", 6));
  KL_ArgList none;
  EXPECT_EQ(client_->ReceiveArguments(none), 0);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(PipeClient, AMessageIsItsFlagByteAndOneDag) {
  // The statement x, sent by a link of the same framing.
  KL_PipeClient* writer = client_;
  Dag x = name("x");
  ASSERT_EQ(writer->WriteDAG(x), 0);
  std::string encoded = drain();
  // Two messages back to back. Flag byte 5 is reported as 1 and the zero byte as 0. The zero is
  // built as a one-character string because a "\0" literal would append nothing.
  feed("\005" + encoded + std::string(1, '\0') + encoded);
  Dag first = client_->ReadMessage();
  EXPECT_EQ(first, x);
  EXPECT_EQ(client_->RequestFlag(), 1);
  EXPECT_EQ(client_->ReadMessage(), x);
  EXPECT_EQ(client_->RequestFlag(), 0);
}

}  // namespace
