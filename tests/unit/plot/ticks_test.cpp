// Tick values and labels: the step rule, the narrow-range precision, "0" near zero, given ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plot/ticks.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// Checks how a range and a wished count become tick positions and label texts, mostly through
// tables of cases. labels_of turns a tick set into strings, with "-" for a tick that has no label,
// so one expected list covers positions and labels together. The sets are made in a PlotBuilder's
// arena and are read while that builder is alive.
std::vector<std::string> labels_of(const TickSet* set) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < set->count; ++i) out.push_back(set->labels[i] ? set->labels[i] : "-");
  return out;
}

TEST(Ticks, CountedTicks) {
  struct Case {
    double lo, hi;
    // A wish that sets the step, not the number of ticks: 0 to 1 with n 3 gives six ticks, 0.2
    // apart.
    std::int32_t n;
    // Lower bound for the step, 0 for none.
    double min_step;
    std::int32_t subdivisions;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 10, 5, 0, 0, {"0", "2", "4", "6", "8", "10"}},
      // 5p equals the raw step exactly and is refused by the factor.
      {0, 1, 3, 0, 0, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      // A minimum step above the raw one.
      {0, 10, 11, 3, 0, {"0", "5", "10"}},
      // A narrow range gets five significant digits.
      {1, 1.001, 3, 0, 0, {"1", "1.0002", "1.0004", "1.0006", "1.0008", "1.001"}},
      // Near zero: "0", not a rounding residue.
      {-0.3, 0.3, 3, 0, 0, {"-0.2", "0", "0.2"}},
      {0, 1e6, 2, 0, 0, {"0", "1e+06"}},
      // Subdivided: every fifth tick from the first is labelled.
      {0, 10, 2, 0, 5, {"0", "-", "-", "-", "-", "10"}},
      {0, 1, 1, 0, 0, {"0.5"}},
      {3, 3, 5, 0, 0, {}},
  };
  for (const Case& c : cases) {
    PlotBuilder b;
    TickSet* set = tick_labels(&b.arena, c.lo, c.hi, c.n, c.min_step, nullptr, c.subdivisions);
    // A range of zero width still gives a set, with no ticks in it; null is kept for a count of
    // zero.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(labels_of(set), c.labels) << c.lo << ".." << c.hi << " n " << c.n;
  }
}

TEST(Ticks, SpacingOfNoAndOneTick) {
  double first, step;
  tick_spacing(2, 4, 0, 0, &first, &step);
  // No tick falls in 2 to 4: 1.5 lies below it and the next, 4.5, above.
  EXPECT_EQ(first, 1.5);
  EXPECT_EQ(step, 3);
  tick_spacing(2, 4, 1, 0, &first, &step);
  // One tick, in the middle of the range; the next would be 6, past the end.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(step, 3);
}

TEST(Ticks, GivenTicksAndCountZero) {
  PlotBuilder b;
  double values[3] = {0.5, 2, 3};
  char a[] = "a", empty[] = "", c[] = "c";
  char* texts[3] = {a, empty, c};
  PlotValueList given{PLOT_VALUES_GIVEN, 3, values, nullptr};
  PlotValueList labelled{PLOT_VALUES_LABELLED, 3, values, texts};
  PlotValueList none{PLOT_VALUES_COUNT, 0, nullptr, nullptr};
  // The given list wins over the count: three ticks come back although 5 is asked for.
  EXPECT_EQ(labels_of(tick_labels(&b.arena, 0, 4, 5, 0, &given, 0)),
            (std::vector<std::string>{"0.5", "2", "3"}));
  EXPECT_EQ(labels_of(tick_labels(&b.arena, 0, 4, 5, 0, &labelled, 0)),
            (std::vector<std::string>{"a", "", "c"}));
  // A count of 0 gives null, whether it comes from the list, overriding the 5, or from the
  // argument.
  EXPECT_EQ(tick_labels(&b.arena, 0, 4, 5, 0, &none, 0), nullptr);
  EXPECT_EQ(tick_labels(&b.arena, 0, 4, 0, 0, nullptr, 0), nullptr);
}

TEST(Ticks, BadRangesAndCountsEndQuickly) {
  PlotBuilder b;
  // This count times a million subdivisions does not fit in 32 bits, so the number of ticks has to
  // be bounded before it is used.
  PlotValueList huge{PLOT_VALUES_COUNT, 2147483647, nullptr, nullptr};
  TickSet* set = tick_labels(&b.arena, 0, 1, 5, 0, &huge, 1000000);
  ASSERT_NE(set, nullptr);
  EXPECT_LE(set->count, 10000);
  for (double bad : {NAN, INFINITY}) {
    set = tick_labels(&b.arena, 0, bad, 5, 0, nullptr, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 0);
  }
}

// A three-digit exponent loses its leading zero, as in 1e+005 to 1e+05. 1e+105 needs all its
// digits, and 100 has no exponent to shorten.
TEST(Ticks, ShortenExponent) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"1e+005", "1e+05"}, {"2.5e-007", "2.5e-07"}, {"1e+105", "1e+105"},
               {"1e+05", "1e+05"},  {"100", "100"}};
  for (const Case& c : cases) {
    // The text is edited in place, so the literal is copied into a writable buffer first.
    char buffer[16];
    std::strcpy(buffer, c.in);
    shorten_exponent(buffer);
    EXPECT_STREQ(buffer, c.out);
  }
}

}  // namespace
