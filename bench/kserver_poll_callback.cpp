// The cost of the kernel server's interrupt poll: a loop of additions run the way kserver runs a
// statement (the in-process kernel link), once as kserver does and once with a hook that counts
// how often the poll is reached; prints the loop time, the polls per second and their share.
#include <chrono>
#include <cstdio>

#include "bench/timing.h"
#include "kernel/parse/parser.h"
#include "kernellink/direct_kernel.h"

namespace {

constexpr char INIT[] = "s := 0:";
constexpr char LOOP[] = "for i to 10^6 do s := s + i od:";
constexpr int REPETITIONS = 5;

long polls = 0;
void count_poll(void*) { ++polls; }
Dag no_answer(void*, Dag) { return NULL_DAG; }

double loop_ms(KL_DirectKernel& kernel) {
  double best = 1e300;
  for (int r = 0; r < REPETITIONS; ++r) {
    kernel.SendRequest(parse_string(INIT, 1), 0);
    Dag statement = parse_string(LOOP, 1);
    auto start = std::chrono::steady_clock::now();
    kernel.SendRequest(statement, 0);
    auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
  }
  return best;
}

// What kserver's poll does on each call: ask the link for its interrupt flag.
volatile int interrupt_flag = 0;
int poll_like_kserver(void*) { return interrupt_flag; }

}  // namespace

int main() {
  KL_LinkParams params;
  params.arguments.Append("kserver");
  params.arguments.Append("-s");
  params.arguments.Append(nullptr);
  KL_DirectKernel kernel(params);
  if (kernel.KError() != 0) {
    std::fprintf(stderr, "kernel: %s\n", kernel.GetErrorText());
    return 1;
  }
  kernel.SetOutputHandler(no_answer, nullptr, nullptr);
  double plain = loop_ms(kernel);
  kernel.SetOutputHandler(no_answer, count_poll, nullptr);
  polls = 0;
  double counted = loop_ms(kernel);
  double per_loop = static_cast<double>(polls) / REPETITIONS;
  int (*volatile poll)(void*) = poll_like_kserver;
  double per_call = time_per_call([&] { poll(nullptr); });
  std::printf("%s\n", LOOP);
  std::printf("loop as kserver runs it: %.1f ms; with a counting hook: %.1f ms\n", plain, counted);
  std::printf("poll callback: %.0f calls per loop, %.0f per second of evaluation\n", per_loop,
              per_loop / (plain / 1000));
  std::printf("one call: %.2f ns; all calls of the loop: %.3f ms = %.3f%% of the loop\n",
              per_call * 1e9, per_loop * per_call * 1000, 100 * per_loop * per_call * 1000 / plain);
  return 0;
}
