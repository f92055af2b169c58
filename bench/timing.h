// Processor-time measurement shared by the benchmark programs.
#pragma once

#include <ctime>

// Processor time of this process, so that other processes on a busy machine count as little as
// possible.
inline double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds per call of f: the best of several batches. A batch runs f a fixed number of times
// between two readings of the clock, the number doubled until a batch lasts min_seconds.
template <class F>
double time_per_call(F&& f, double min_seconds = 0.1, int batches = 5) {
  f();  // warm up: scratch, caches
  long calls = 1;
  for (;;) {
    double start = cpu_seconds();
    for (long i = 0; i < calls; ++i) f();
    if (cpu_seconds() - start >= min_seconds / 4 || calls > (1L << 40)) break;
    calls *= 2;
  }
  double best = 1e30;
  for (int batch = 0; batch < batches; ++batch) {
    double start = cpu_seconds();
    for (long i = 0; i < calls; ++i) f();
    double per_call = (cpu_seconds() - start) / static_cast<double>(calls);
    if (per_call < best) best = per_call;
  }
  return best;
}

