// Kernel servers, document links and the poll, against kstub and the real kserver.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/iface/streams.h"
#include "support.h"
#include "worksheet/app/kernel_server.h"
#include "worksheet/app/kernel_transports.h"

namespace {

using wstest::StubFiles;

// A document as the poll sees it: a queue of statement texts sent one per idle poll.
class FakeDocument : public ZKernelClient {
 public:
  bool HasCaret() override { return shown; }
  void OnKernelIdle() override {
    ++idleCalls;
    if (link == nullptr) return;
    // The front statement stays queued while it runs and is removed only at the next idle call.
    // With A1 and A2 queued, the first call sends A1, the second drops A1 and sends A2, the third
    // drops A2 and gives up the server. The sent flag keeps a statement that was queued but not
    // yet sent from being dropped.
    if (sent && !queue.empty()) queue.erase(queue.begin());
    sent = false;
    if (queue.empty()) {
      // Gives up the turn only if this link holds it; otherwise an idle document would end another
      // one's turn.
      if (link->GetServer()->ServedLink() == link) link->GetServer()->SetServedLink(nullptr);
      return;
    }
    link->SendRequest(wstest::Parse(queue.front().c_str()), 1);
    sent = true;
  }
  int IsClosePending() override { return closePending; }
  bool HasWindow() override { return window; }
  void CloseWindow() override {
    window = false;
    closed = true;
    // The link leaves the poll's list before it is deleted, so the list never holds a dangling
    // pointer. The null afterwards tells OnKernelIdle and TearDown that there is nothing left to
    // use or delete.
    if (links != nullptr) links->Remove(link);
    delete link;
    link = nullptr;
  }
  void StartInitRequest() override {
    ++initRequests;
    // The start-up goes through the same queue as any statement, which is why kstub logs it as a
    // request.
    queue.push_back("INIT;");
  }

  KL_DocumentLink* link = nullptr;
  ZKernelLinks* links = nullptr;
  std::vector<std::string> queue;
  bool sent = false;
  bool shown = true;
  bool window = true;
  bool closed = false;
  int closePending = 0;
  int idleCalls = 0;
  int initRequests = 0;
};

// What the handlers saw: each request's stream and arguments.
std::vector<std::string> seen;
Dag record_request(void*, Dag args) {
  // Keeps only the arguments, so a DONE without arguments leaves an empty string in the list.
  seen.push_back(wstest::Linear(args));
  return NULL_DAG;
}
Dag record_stop(void* document, Dag) {
  // Only marks the document; the window is closed by a later poll, not from inside the handler.
  static_cast<FakeDocument*>(document)->closePending = 1;
  seen.push_back("STOP");
  return NULL_DAG;
}

class FailureList : public ZKernelLinks {
 public:
  std::vector<std::string> failures;

 protected:
  void ShowFailure(const char* text) override { failures.emplace_back(text); }
};

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wstest::InitStorage();
    seen.clear();
    // The table is static and filled once for all the tests, while the list of seen requests is
    // global and must be emptied for each.
    if (table_ == nullptr) {
      table_ = stream_table_new(4);
      stream_install(table_, "PRINT", record_request);
      stream_install(table_, "DONE", record_request);
      stream_install(table_, "STOP", record_stop);
    }
  }
  void TearDown() override {
    for (FakeDocument* d : documents_) {
      if (d->link != nullptr) {
        links_.Remove(d->link);
        delete d->link;
      }
      delete d;
    }
  }
  ZKernelServer* NewServer(const char* program = ORVEX_TEST_KSTUB) {
    KL_LinkParams params(KL_LinkParams::CONNECT_PIPES, program);
    params.arguments.Append("xorvex");
    // The argument list ends with a null entry, as an argv does. A test deletes a server itself
    // only if no document was linked to it.
    params.arguments.Append(nullptr);
    return new ZKernelServer(new KL_PipeServer(params));
  }
  FakeDocument* NewDocument(ZKernelServer* server) {
    auto* d = new FakeDocument;
    d->link = new KL_DocumentLink(d, server);
    d->links = &links_;
    links_.Add(d->link);
    documents_.push_back(d);
    return d;
  }
  // One timer tick, with the time a tick leaves the server.
  void Tick() {
    links_.PollKernels(table_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Ticks until the document's queue is empty and its statement done, for at most n ticks.
  void PollUntilIdle(FakeDocument* d, int n = 5000) {
    for (int i = 0; i < n; ++i) {
      Tick();
      bool started = d->link->GetServer()->IsStarted() != 0;
      if (started && d->queue.empty() && !d->sent && d->link->GetStatus() == KL_IDLE) return;
    }
  }

  static StreamHandlerTable* table_;
  FailureList links_;
  std::vector<FakeDocument*> documents_;
  wstest::ScratchDir dir_;
};
StreamHandlerTable* PollTest::table_ = nullptr;

TEST_F(PollTest, ANewServerGetsItsArgumentsThenTheStartUpRequestOnce) {
  StubFiles stub(dir_);
  ZKernelServer* server = NewServer();
  FakeDocument* first = NewDocument(server);
  first->shown = false;
  links_.PollKernels(table_);
  EXPECT_EQ(server->IsStarted(), 0);  // not before the document is shown
  first->shown = true;
  FakeDocument* second = NewDocument(server);
  PollUntilIdle(first);
  PollUntilIdle(second);
  // Either document may be the one asked, so only the sum is fixed.
  EXPECT_EQ(first->initRequests + second->initRequests, 1);
  auto requests = stub.Lines("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "1 INIT");
  std::string bytes = stub.Lines("bytes").at(0);
  // The log is in hex, so 20 digits are the first ten bytes that reached the server.
  EXPECT_EQ(bytes.substr(0, 20), "3100786f727665780001");
}

TEST_F(PollTest, DocumentsOfOneServerTakeTurnsAndPrivateServersAreNumberedInOrder) {
  StubFiles stub(dir_);
  ZKernelServer* shared = NewServer();
  FakeDocument* a = NewDocument(shared);
  FakeDocument* b = NewDocument(shared);
  PollUntilIdle(a);
  a->queue = {"A1;", "A2;"};
  b->queue = {"B1;"};
  PollUntilIdle(a);
  PollUntilIdle(b);
  // b's statement waited until a's queue was empty.
  EXPECT_EQ(stub.Lines("request"), (std::vector<std::string>{"1 INIT", "1 A1", "1 A2", "1 B1"}));

  ZKernelServer* second = NewServer();
  ZKernelServer* third = NewServer();
  EXPECT_EQ(second->Number(), shared->Number() + 1);
  EXPECT_EQ(third->Number(), shared->Number() + 2);
  delete third;
  delete second;
}

TEST_F(PollTest, ABurstIsReadAtMostAThousandMessagesATick) {
  StubFiles stub(dir_, {"", "burst 5000 INTERFACE_PRINT(7);"});
  FakeDocument* d = NewDocument(NewServer());
  PollUntilIdle(d);
  seen.clear();
  d->queue = {"x;"};
  std::vector<std::size_t> per_tick;
  for (int tick = 0; tick < 5000 && seen.size() < 5001; ++tick) {
    std::size_t before = seen.size();
    Tick();
    per_tick.push_back(seen.size() - before);
    EXPECT_LE(links_.LastPasses(), KERNEL_POLL_PASSES);
  }
  ASSERT_EQ(seen.size(), 5001u);  // the prints and DONE
  std::size_t most = 0;
  for (std::size_t n : per_tick) most = std::max(most, n);
  // Exactly 1000 shows that the limit was really reached; with smaller ticks only, the test would
  // say nothing about it.
  EXPECT_EQ(most, 1000u);
  // Every handled request is answered, even when its handler returns nothing: 5000 prints, the
  // DONE of INIT and the DONE of x make 5002.
  EXPECT_EQ(stub.Lines("answer").size(), 5000u + 2u);
}

TEST_F(PollTest, AQueryReturnsItsLastResultAndTextThatDoesNotParseSendsNothing) {
  StubFiles stub(dir_, {"", "INTERFACE_RESULT(1) | INTERFACE_WARN(1, oops) | INTERFACE_RESULT(2)"});
  FakeDocument* d = NewDocument(NewServer());
  PollUntilIdle(d);
  EXPECT_FALSE(d->link->QueryText("1 +* ;"));
  EXPECT_EQ(wstest::Linear(d->link->QueryText("q;")), "2");
  // Nothing of the query reached the document's handlers.
  EXPECT_EQ(seen, std::vector<std::string>{""});
  EXPECT_EQ(stub.Lines("request"), (std::vector<std::string>{"1 INIT", "1 q"}));
}

TEST_F(PollTest, ADeadServerClosesEveryWindowOfItsDocumentsWithTheFailureText) {
  ZKernelServer* server = NewServer("/nonexistent/orvex-no-such-server");
  FakeDocument* a = NewDocument(server);
  FakeDocument* b = NewDocument(server);
  // With no window to close, this document must not be sent CloseWindow, and the two documents
  // together give one failure text.
  b->window = false;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5000 && !a->closed; ++i) Tick();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(a->closed);
  EXPECT_EQ(links_.failures,
            std::vector<std::string>{"Kernel server failure:\nno error information available"});
  EXPECT_EQ(links_.Count(), 0);  // b, without a window, only left the list
}

TEST_F(PollTest, AStopWithAnEmptyQueueClosesTheWindowAtTheNextPoll) {
  StubFiles stub(dir_, {"", "stop"});
  FakeDocument* d = NewDocument(NewServer());
  PollUntilIdle(d);
  d->queue = {"quit;"};
  for (int i = 0; i < 5000 && !d->closed; ++i) Tick();
  EXPECT_TRUE(d->closed);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "STOP"), seen.end());
}

TEST_F(PollTest, TheRealServerComputesOnePlusOne) {
  FakeDocument* d = NewDocument(NewServer(ORVEX_TEST_KSERVER));
  d->queue.clear();
  PollUntilIdle(d, 2000);  // the server's own start-up request
  seen.clear();
  d->queue = {"1+1;"};
  PollUntilIdle(d, 2000);
  // Stops here if the polling timed out, as front on an empty vector is undefined. The print comes
  // before the DONE, so it is the first entry.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "2");
}

}  // namespace
