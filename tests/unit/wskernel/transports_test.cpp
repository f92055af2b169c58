// The pipe and TCP transports: the buffering rule, the port, start-up failures, interrupts, and
// messages exchanged with kstub.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kernellink/limits.h"
#include "support.h"
#include "worksheet/app/kernel_transports.h"

namespace {

using wstest::StubFiles;

// The buffering rule over a transport that only records what it writes out.
class RecordingTransport : public KL_BufferedTransport {
 public:
  RecordingTransport() : KL_BufferedTransport(KL_LinkParams()) { state_ = KL_IDLE; }
  int Interrupt() override { return 0; }
  int getServerStatus() override { return 0; }
  std::vector<std::string> writes;

 protected:
  int Flush(const char* data, int count) override {
    writes.emplace_back(data, static_cast<std::size_t>(count));
    return 0;
  }
  ssize_t Fill(char*, int) override { return 0; }
  void ReadFailed(ssize_t, int) override {}
  int Descriptor() const override { return -1; }
};

TEST(Transport, BytesWaitForTheEndByteAndWhatDoesNotFitGoesOutDirectly) {
  RecordingTransport t;
  EXPECT_EQ(t.WriteBytes("abc", 3), 0);
  EXPECT_TRUE(t.writes.empty());
  EXPECT_EQ(t.WriteBytes("d\001", 2), 0);
  ASSERT_EQ(t.writes.size(), 1u);
  EXPECT_EQ(t.writes[0], "abcd\001");

  // 100 bytes wait; a block equal to the free space does not fit: the buffer goes first.
  t.writes.clear();
  std::string waiting(100, 'w');
  t.WriteBytes(waiting.data(), 100);
  std::string block(KL_BUFFER_BYTES - 100, 'b');
  EXPECT_EQ(t.WriteBytes(block.data(), static_cast<int>(block.size())), 0);
  ASSERT_EQ(t.writes.size(), 2u);
  EXPECT_EQ(t.writes[0], waiting);
  EXPECT_EQ(t.writes[1], block);

  // One byte less fits, and leaves with the waiting bytes in one write when it ends a message.
  t.writes.clear();
  t.WriteBytes(waiting.data(), 100);
  std::string fits(KL_BUFFER_BYTES - 101, 'f');
  fits.back() = KL_END_BYTE;
  t.WriteBytes(fits.data(), static_cast<int>(fits.size()));
  ASSERT_EQ(t.writes.size(), 1u);
  EXPECT_EQ(t.writes[0], waiting + fits);
}

TEST(Transport, ThePortComesFromTheDescriptionThenOrvexPortThenTheDefault) {
  struct Case {
    int given;
    const char* environment;  // null: unset
    int port;
  } cases[] = {
      {0, "5000", 5000}, {0, nullptr, KL_DEFAULT_TCP_PORT}, {6000, "5000", 6000},
      {0, "70000", KL_DEFAULT_TCP_PORT}, {0, "0", KL_DEFAULT_TCP_PORT},
      {0, "50x", KL_DEFAULT_TCP_PORT},
  };
  for (const Case& c : cases) {
    if (c.environment != nullptr)
      ::setenv("ORVEX_PORT", c.environment, 1);
    else
      ::unsetenv("ORVEX_PORT");
    EXPECT_EQ(TCPIPServer::DeterminePort(c.given), c.port) << (c.environment ? c.environment : "-");
  }
  ::unsetenv("ORVEX_PORT");
}

class PipeServerTest : public ::testing::Test {
 protected:
  void SetUp() override { wstest::InitStorage(); }

  static KL_LinkParams Params(const char* program) {
    KL_LinkParams params(KL_LinkParams::CONNECT_PIPES, program);
    params.arguments.Append("xorvex");
    params.arguments.Append(nullptr);
    return params;
  }
  // One request answered by kstub: DONE comes back and is answered.
  static void Exchange(KL_KernelLink& link, const char* statement = "NULL;") {
    ASSERT_EQ(link.SendRequest(wstest::Parse(statement), 1), 0);
    Dag reply = link.ReceiveReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(wstest::Linear(reply), "INTERFACE_DONE()");
    link.SendDAG(NULL_DAG);
    EXPECT_EQ(link.GetStatus(), KL_IDLE);
  }

  wstest::ScratchDir dir_;
};

TEST_F(PipeServerTest, TheServerStartsWithOnlyItsNameAndThePipesInItsEnvironment) {
  StubFiles stub(dir_);
  {
    KL_PipeServer link(Params(ORVEX_TEST_KSTUB));
    ASSERT_EQ(link.GetStatus(), KL_IDLE);
    EXPECT_EQ(std::getenv("PIPES_TRANSFER_VAR"), nullptr);
    ASSERT_EQ(link.SendArguments(), 0);
    Exchange(link);
  }
  EXPECT_EQ(stub.Lines("argv"), std::vector<std::string>{ORVEX_TEST_KSTUB});
  auto env = stub.Lines("env");
  ASSERT_EQ(env.size(), 1u);
  EXPECT_NE(env[0], "(unset)");
  // Our broken-pipe guard is ours alone: the server keeps the default disposition.
  EXPECT_EQ(stub.Lines("sigpipe"), std::vector<std::string>{"default"});
  EXPECT_EQ(stub.Lines("args"), std::vector<std::string>{"xorvex"});
  // The argument message, then the request in one write: flag byte, statement, end byte.
  std::string bytes;
  for (const std::string& chunk : stub.Lines("bytes")) bytes += chunk;
  const std::string arguments = "3100786f7276657800" "01";
  EXPECT_EQ(bytes.substr(0, arguments.size() + 2), arguments + "01");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "01");
}

TEST_F(PipeServerTest, AnInterruptIsASignalAndNothingOnThePipe) {
  StubFiles stub(dir_);
  {
    KL_PipeServer link(Params(ORVEX_TEST_KSTUB));
    ASSERT_EQ(link.SendArguments(), 0);
    Exchange(link);
    // Once the stub has taken the answer, nothing more is on its way to it.
    for (int i = 0; i < 500 && stub.Lines("answer").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(link.Interrupt(), 0);
    Exchange(link);
  }
  auto record = stub.Record();
  auto at = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < record.size(); ++i)
      if (record[i].rfind(prefix, 0) == 0) return i;
    return record.size();
  };
  ASSERT_EQ(stub.Lines("sigint").size(), 1u);
  // Between the first answer and the interrupt nothing was read.
  std::size_t sigint = at("sigint");
  EXPECT_NE(record[sigint - 1].rfind("answer", 0), std::string::npos);
  EXPECT_EQ(record[sigint + 1].rfind("bytes 01", 0), 0u);
}

TEST_F(PipeServerTest, AMissingProgramFailsInTheChildAndTheLinkDiesAtTheFirstTransfer) {
  const char* program = "/nonexistent/orvex-no-such-server";
  testing::internal::CaptureStderr();
  {
    KL_PipeServer link(Params(program));
    EXPECT_EQ(link.GetStatus(), KL_IDLE);
    link.SendArguments();
    link.SendRequest(wstest::Parse("NULL;"), 1);
    EXPECT_FALSE(link.ReceiveReply(1));
    EXPECT_EQ(link.GetStatus(), KL_DEAD);
    EXPECT_STREQ(link.GetErrorText(), "no error information available");
    EXPECT_EQ(link.SendRequest(wstest::Parse("NULL;"), 1), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Failure starting Orvex V kernel server \"") + program + "\" (errno = 2)\n");
}

TEST_F(PipeServerTest, AServerBesideOurProgramIsFoundWithAnEmptySearchPath) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string name = "kstub-beside-" + std::to_string(::getpid());
  std::filesystem::path beside = std::filesystem::path(self).parent_path() / name;
  std::filesystem::create_symlink(ORVEX_TEST_KSTUB, beside);
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", "", 1);
  StubFiles stub(dir_);
  {
    KL_PipeServer link(Params(name.c_str()));
    EXPECT_EQ(link.SendArguments(), 0);
    Exchange(link);
  }
  ::setenv("PATH", path.c_str(), 1);
  std::filesystem::remove(beside);
  EXPECT_EQ(stub.Lines("args"), std::vector<std::string>{"xorvex"});
}

TEST_F(PipeServerTest, AServerEndingInTheMiddleOfAMessageMakesTheLinkDead) {
  StubFiles stub(dir_, {"exitmid"});
  KL_PipeServer link(Params(ORVEX_TEST_KSTUB));
  link.SendArguments();
  ASSERT_EQ(link.SendRequest(wstest::Parse("NULL;"), 1), 0);
  EXPECT_FALSE(link.ReceiveReply(1));
  EXPECT_EQ(link.GetStatus(), KL_DEAD);
  // Writing to the server that went away fails too, without ending us.
  EXPECT_EQ(link.SendRequest(wstest::Parse("NULL;"), 1), 1);
}

// kstub on a loopback port, ended and reaped by the test.
class TcpServerTest : public PipeServerTest {
 protected:
  void SetUp() override {
    PipeServerTest::SetUp();
    std::string port_file = dir_.Path("port");
    stub_ = std::make_unique<StubFiles>(dir_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(ORVEX_TEST_KSTUB, ORVEX_TEST_KSTUB, "-l", port_file.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::string text = wstest::ReadFile(port_file);
      if (!text.empty()) port_ = std::atoi(text.c_str());
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      int status;
      // The stub ends when the connection does; a test that failed early ends it here.
      for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  KL_LinkParams Params() {
    KL_LinkParams params(KL_LinkParams::CONNECT_TCP, nullptr, "127.0.0.1", port_);
    params.arguments.Append("xorvex");
    params.arguments.Append(nullptr);
    return params;
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::unique_ptr<StubFiles> stub_;
};

TEST_F(TcpServerTest, MessagesAndExactlyOneUrgentByteForAnInterrupt) {
  {
    KL_LinkParams params = Params();
    TCPIPServer link(params);
    ASSERT_EQ(link.GetStatus(), KL_IDLE);
    ASSERT_EQ(link.SendArguments(), 0);
    Exchange(link);
    EXPECT_EQ(link.Interrupt(), 0);
    Exchange(link);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_EQ(stub_->Lines("args"), std::vector<std::string>{"xorvex"});
  EXPECT_EQ(stub_->Lines("urgent"), std::vector<std::string>{"12"});
  EXPECT_EQ(stub_->Lines("request").size(), 2u);
  EXPECT_EQ(stub_->Lines("end").size(), 1u);
}

TEST_F(TcpServerTest, NoServerOnThePortLeavesTheLinkDead) {
  KL_LinkParams params(KL_LinkParams::CONNECT_TCP, nullptr, "127.0.0.1", 1);
  TCPIPServer link(params);
  EXPECT_EQ(link.GetStatus(), KL_DEAD);
  EXPECT_EQ(link.SendRequest(wstest::Parse("NULL;"), 1), 1);
  // The connection that the stub waits for comes from a description that was never given a
  // port: the port it determined is written back.
  KL_LinkParams unported(KL_LinkParams::CONNECT_TCP, nullptr, "no-such-host.invalid", 0);
  ::unsetenv("ORVEX_PORT");
  TCPIPServer unreachable(unported);
  EXPECT_EQ(unreachable.GetStatus(), KL_DEAD);
  EXPECT_EQ(unported.port, KL_DEFAULT_TCP_PORT);
  KL_LinkParams good = Params();
  TCPIPServer connected(good);  // lets the stub end
}

}  // namespace
