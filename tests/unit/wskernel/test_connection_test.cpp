// The tools' headless kernel connection: its driver returns once a submission is answered by the
// real kserver, and reports a server that never starts or ends midway instead of waiting on it.
#include <string>
#include <vector>

#include "support.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/session_document.h"

namespace {

class Sink : public ZKernelOutputSink {
 public:
  void BeginResult() override { events.push_back("begin"); }
  void EndInput() override { events.push_back("end"); }
  void ClearPending() override { events.push_back("clear"); }
  void Receive(Dag dag, int kind) override { events.push_back(std::to_string(kind) + " " + wstest::Linear(dag)); }
  int Finish() override { return 0; }
  void MarkNotReady() override {}
  std::vector<std::string> events;
};

class Shown : public ZSessionDocument {
 public:
  Shown() : ZSessionDocument(nullptr) {}
  bool HasCaret() override { return true; }
};

TEST(TestKernelConnection, RunsTheRealServerUntilTheSubmissionIsAnswered) {
  wstest::InitStorage();
  TestKernelConnection connection(ORVEX_TEST_KSERVER, nullptr, 0);
  Shown document;
  ASSERT_TRUE(connection.RunUntilIdle(&document)) << connection.Error();
  Sink sink;
  document.SubmitInput(&sink, "x:=6; x*7;");
  ASSERT_TRUE(connection.RunUntilIdle(&document)) << connection.Error();
  // Linear output at pretty-printing 0, as the worksheet indents it.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "7 `   x := 6`", "7 `   42`", "end"}));
}

TEST(TestKernelConnection, AServerThatEndsIsReportedNotAwaited) {
  wstest::InitStorage();
  wstest::ScratchDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> script;  // kstub's replies to the start-up's first request
  } cases[] = {
      {"/nonexistent/kserver", {}},
      {ORVEX_TEST_KSTUB, {"exitmid"}},  // half a message, then gone
  };
  for (const Case& c : cases) {
    wstest::StubFiles stub(dir, c.script);
    TestKernelConnection connection(c.program, nullptr, 0);
    Shown document;
    EXPECT_FALSE(connection.RunUntilIdle(&document, 10000)) << c.program;
    EXPECT_EQ(connection.Error().rfind("the kernel server ended", 0), 0u) << c.program << ": " << connection.Error();
  }
}

}  // namespace
