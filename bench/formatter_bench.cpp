// Timings of 2-D character output: polynomials of growing size, to show the cost stays near
// linear in the output, and a 30 x 30 integer matrix. Prints "name seconds" and the seconds per
// output character.
#include <cstdio>
#include <random>

#include "bench/timing.h"
#include "formatter/records.h"
#include "formatter/render.h"
#include "kernel/core/core_init.h"
#include "kernel/core/names.h"
#include "kernel/numbers/numbers.h"

namespace {

// Builds expression dags by hand and times fmt_print_chars on them, with an output callback that
// counts characters and drops them. The kernel core and numbers are initialised before the first
// dag is made. Each expression then goes to report, which prints it once to check the status and
// get its length, and then times repeated prints. The fixed seed repeats the same expressions from
// run to run, but the cases draw from one generator, so adding or reordering them changes the
// later ones.
std::mt19937 rng(20240601);

// The length counts the header word as well as the n operands, so a power with two operands takes
// three words. Operands are numbered from 1.
Dag make(Word tag, std::uint32_t n) {
  Dag d = new_dag_untyped(n + 1);
  d.header() = tag | (n + 1);
  return d;
}

// c_n x^n + ... + c_1 x with coefficients below 1000.
Dag polynomial(std::uint32_t terms) {
  Dag x = intern_name("x");
  Dag sum = make(TAG_SUM, 2 * terms);
  for (std::uint32_t i = 0; i < terms; ++i) {
    std::int32_t degree = static_cast<std::int32_t>(terms - i);
    Dag power = make(TAG_POWER, 2);
    power.set_op(1, x);
    power.set_op(2, make_integer(degree));
    // Operands alternate between term and coefficient: with 1250 terms, x^1250 fills operands 1
    // and 2, and the last pair holds plain x instead of x^1.
    sum.set_op(2 * i + 1, degree == 1 ? x : power);
    // Adding 1 keeps the coefficient in 1..999, so no term is zero.
    sum.set_op(2 * i + 2, make_integer(static_cast<std::int32_t>(1 + rng() % 999)));
  }
  return sum;
}

// Nests as the call matrix([[...], ...]): the argument sequence holds one outer list, whose
// sequence holds n row lists.
Dag matrix(std::uint32_t n) {
  Dag rows = make(TAG_EXPSEQ, n);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag row = make(TAG_EXPSEQ, n);
    // Entries run from -10000 to 10000, so their widths and signs vary.
    for (std::uint32_t j = 1; j <= n; ++j)
      row.set_op(j, make_integer(static_cast<std::int32_t>(rng() % 20001) - 10000));
    Dag list = make(TAG_LIST, 1);
    list.set_op(1, row);
    rows.set_op(i, list);
  }
  Dag outer = make(TAG_LIST, 1);
  outer.set_op(1, rows);
  Dag args = make(TAG_EXPSEQ, 1);
  args.set_op(1, outer);
  Dag call = make(TAG_FUNCTION, 2);
  call.set_op(1, intern_name("matrix"));
  call.set_op(2, args);
  return call;
}

long characters = 0;
int count_char(void*, int) {
  ++characters;
  return 0;
}

void report(const char* name, Dag dag, const FmtSettings& settings) {
  characters = 0;
  int status = fmt_print_chars(dag, &settings, count_char, nullptr, 0, nullptr);
  if (status != FMT_OK) {
    std::printf("%s failed: %s\n", name, fmt_error_text(status));
    return;
  }
  // Saved before timing, because the timed prints keep adding to the same counter.
  long per_run = characters;
  double seconds = time_per_call([&] { fmt_print_chars(dag, &settings, count_char, nullptr, 0, nullptr); }, 0.2, 3);
  std::printf("%s %.6f chars %ld ns_per_char %.1f\n", name, seconds, per_run,
              1e9 * seconds / static_cast<double>(per_run));
}

}  // namespace

int main() {
  kernel_core_init();
  numbers_init();
  FmtSettings settings{};
  fmt_default_settings(FMT_DEVICE_CHARS, &settings, nullptr);
  settings.width = 79;
  // The size doubles at each step, so a steady ns_per_char means linear cost.
  for (std::uint32_t terms : {1250u, 2500u, 5000u, 10000u, 20000u}) {
    char name[48];
    std::snprintf(name, sizeof name, "polynomial_%u_terms", terms);
    report(name, polynomial(terms), settings);
  }
  report("matrix_30x30", matrix(30), settings);
  settings.width = 400;
  // This matrix has new random entries, so its character count differs for more reasons than the
  // width.
  report("matrix_30x30_width_400", matrix(30), settings);
  return 0;
}
