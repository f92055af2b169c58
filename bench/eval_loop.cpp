// Measures a counted loop of additions run through the statement executor, next to the same loop
// in PARI/GP when gp is installed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/simpl/simplify.h"

namespace {

constexpr char LOOP[] = "s := 0: for i to 10^6 do s := s + i od:";
constexpr char INIT_PART[] = "s := 0:";
constexpr char LOOP_PART[] = "for i to 10^6 do s := s + i od:";
constexpr char GP_COMMAND[] =
    "echo 's=0; t=getabstime(); for(i=1,10^6,s=s+i); print(getabstime()-t); print(s)' | gp -q -f 2>/dev/null";
constexpr int REPETITIONS = 5;

double run_once() {
  Dag init = parse_string(INIT_PART, 1);
  Dag loop = parse_string(LOOP_PART, 1);
  // Held by the caller across the statements, as the top level holds what it runs.
  GcRoot init_root(init), loop_root(loop);
  FrameScope scope;
  auto start = std::chrono::steady_clock::now();
  try {
    eval_statement(init, MODE_TOPLEVEL_QUIET);
    eval_statement(loop, MODE_TOPLEVEL_QUIET);
  } catch (const KernelUnwind&) {
    std::printf("error: %s\n", names_symbol_text(error_lasterror_name.op(1)));
    std::exit(1);
  }
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// gp's own timer for the loop alone, in milliseconds; negative when gp is not there.
double gp_milliseconds() {
  FILE* pipe = popen(GP_COMMAND, "r");
  if (!pipe) return -1;
  char line[128];
  double ms = -1;
  if (std::fgets(line, sizeof line, pipe)) ms = std::atof(line);
  std::string sum;
  if (std::fgets(line, sizeof line, pipe)) sum = line;
  int status = pclose(pipe);
  if (status != 0 || sum.rfind("500000500000", 0) != 0) return -1;
  return ms;
}


}  // namespace

int main() {
  kernel_core_init();
  numbers_init();
  simpl_init();
  eval_init();
  double best = 1e300;
  for (int r = 0; r < REPETITIONS; ++r) {
    double ms = run_once();
    if (ms < best) best = ms;
  }
  Dag s = intern_name("s").op(1);
  std::printf("orvex  %-45s %8.1f ms  (s = %s)\n", LOOP, best, integer_to_decimal(s).c_str());
  double gp_best = -1;
  for (int r = 0; r < REPETITIONS; ++r) {
    double ms = gp_milliseconds();
    if (ms >= 0 && (gp_best < 0 || ms < gp_best)) gp_best = ms;
  }
  if (gp_best < 0) {
    std::printf("PARI/GP not found: install pari-gp to compare\n");
    return 0;
  }
  std::printf("PARI/GP s=0; for(i=1,10^6,s=s+i)                  %8.1f ms\n", gp_best);
  if (gp_best > 0) std::printf("ratio  %.2f\n", best / gp_best);
  return 0;
}
