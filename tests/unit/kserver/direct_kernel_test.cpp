// The in-process kernel link: a statement evaluated with its requests handed to the output
// handler, the interrupt flag raised once per statement, and a failed start.
#include "kernellink/direct_kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/parse/parser.h"
#include "kernellink/log.h"

namespace {

struct Seen {
  KL_DirectKernel* kernel = nullptr;
  std::vector<std::string> streams;
  std::vector<int> interrupts;
};

Dag record(void* user_data, Dag request) {
  auto* seen = static_cast<Seen*>(user_data);
  std::string head = names_symbol_text(request.op(1));
  seen->streams.push_back(head.substr(10));
  if (head == "INTERFACE_RESULT") {
    seen->interrupts.push_back(seen->kernel->Interrupt());
    seen->interrupts.push_back(seen->kernel->Interrupt());
  }
  return Dag();
}

KL_LinkParams arguments(std::vector<const char*> words) {
  KL_LinkParams params;
  for (const char* w : words) params.arguments.Append(w);
  params.arguments.Append(nullptr);
  return params;
}

TEST(DirectKernel, EvaluatesAndInterruptsOncePerStatement) {
  KL_DirectKernel kernel(arguments({"kserver", "-s", "-t"}));
  ASSERT_EQ(kernel.KError(), 0) << kernel.GetErrorText();
  EXPECT_EQ(kernel.GetStatus(), KL_IDLE);
  // Outside a statement an interrupt does nothing.
  EXPECT_EQ(kernel.Interrupt(), 0);

  Seen seen{&kernel, {}, {}};
  kernel.SetOutputHandler(record, nullptr, &seen);
  GcRoot statement(parse_string("1+1;", 1));
  EXPECT_EQ(kernel.SendRequest(statement, 1), 0);
  EXPECT_EQ(kernel.GetStatus(), KL_IDLE);
  ASSERT_FALSE(seen.streams.empty());
  EXPECT_EQ(seen.streams.front(), "START");
  EXPECT_EQ(seen.streams.back(), "DONE");
  EXPECT_EQ(seen.interrupts, (std::vector<int>{1, 0}));

  // Print flag 0: no RESULT; the flag was cleared for the new statement.
  seen.streams.clear();
  seen.interrupts.clear();
  EXPECT_EQ(kernel.SendRequest(statement, 0), 0);
  EXPECT_EQ(seen.streams, (std::vector<std::string>{"DONE"}));
  EXPECT_TRUE(dag_is_null_value(kernel.ReceiveReply(1)));
  EXPECT_FALSE(kernel.ReadDAG());
  EXPECT_EQ(kernel.ReadCh(), -1);
  EXPECT_NE(kernel.WriteBytes("x", 1), 0);
  EXPECT_EQ(kernel.getServerStatus(), 0);
}

TEST(DirectKernel, AFailedStartKeepsTheKernelsText) {
  KL_DirectKernel kernel(arguments({"kserver", "-e", "7"}));
  EXPECT_EQ(kernel.KError(), 2);
  EXPECT_EQ(kernel.GetStatus(), KL_DEAD);
  std::string text = kernel.GetErrorText();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "initialization encountered errors, possible library problem");
}

}  // namespace
