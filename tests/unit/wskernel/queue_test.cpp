// The kernel request queue: markers only around statements of one group, and the tail removed
// after a syntax error.
#include "support.h"
#include "worksheet/app/kernel_requests.h"

namespace {

class NullSink : public ZKernelOutputSink {
 public:
  void BeginResult() override {}
  void EndInput() override {}
  void ClearPending() override {}
  void Receive(Dag, int) override {}
  int Finish() override { return 0; }
  void MarkNotReady() override {}
};

// The queue as text: S start, E end, a statement as its print flag.
std::string Shape(ZKernelRequestQueue& q) {
  std::string out;
  while (!q.IsEmpty()) {
    out += q.HeadIsStart() ? 'S' : q.HeadIsEnd() ? 'E' : static_cast<char>('0' + q.HeadPrintFlag());
    q.PopHead();
  }
  return out;
}

TEST(RequestQueue, MarkersFrameTheStatementsOfOneGroup) {
  wstest::InitStorage();
  NullSink a, b;
  Dag x = wstest::Parse("x;");
  ZKernelRequestQueue q;
  q.AddStatement(&a, x, 1);  // no start marker yet: dropped
  q.EndGroup(&a);            // nothing to end
  q.BeginGroup(&a);
  q.EndGroup(&a);            // a group without statements gets no end marker
  q.AddStatement(&b, x, 1);  // another group's start is not at the tail
  q.AddStatement(&a, x, 1);
  q.AddStatement(&a, x, 0);
  q.EndGroup(&a);
  q.AddStatement(&a, x, 1);  // after the end marker: dropped
  q.BeginGroup(&b);
  EXPECT_EQ(q.HeadGroup(), &a);
  EXPECT_EQ(Shape(q), "S10ES");
  EXPECT_EQ(q.HeadGroup(), nullptr);
  EXPECT_FALSE(q.HeadStatement());
}

TEST(RequestQueue, TruncatingTheTailRemovesTheLastNodes) {
  wstest::InitStorage();
  NullSink a;
  Dag x = wstest::Parse("x;");
  struct Case {
    int n;
    const char* left;
  } cases[] = {{0, "S11E"}, {2, "S1"}, {4, ""}, {9, ""}};
  for (const Case& c : cases) {
    ZKernelRequestQueue q;
    q.BeginGroup(&a);
    q.AddStatement(&a, x, 1);
    q.AddStatement(&a, x, 1);
    q.EndGroup(&a);
    q.TruncateTail(c.n);
    // A truncated queue takes new nodes at its new tail.
    if (c.n == 2) q.AddStatement(&a, x, 0);
    std::string expected = c.n == 2 ? std::string(c.left) + "0" : c.left;
    EXPECT_EQ(Shape(q), expected) << c.n;
  }
}

}  // namespace
