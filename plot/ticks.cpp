// Tick values at 1, 2 or 5 times a power of ten, or as the plot gives them, with their labels.
#include "plot/ticks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "plot/driver_main.h"
#include "plot/limits.h"

namespace {

// "%g", or enough digits to tell the ticks of a narrow range apart.
void label_format(double lo, double hi, char* format, std::size_t size) {
  double s = std::fabs(lo) + std::fabs(hi);
  double r = std::fabs(hi - lo);
  if (s != 0 && r > s * TICK_TINY_RANGE && r < s * TICK_NARROW_RANGE) {
    // The narrower the range, the more digits: for 1000 to 1001, r / s is 1 / 2001, its logarithm
    // about -3.3 cuts to -3, and the format becomes "%.5g", if the ratio lies within the two
    // limits.
    auto t = static_cast<int>(std::trunc(std::log10(r / s)));
    std::snprintf(format, size, "%%.%dg", 2 - t);
  } else {
    std::snprintf(format, size, "%%g");
  }
}

char* make_label(Arena* arena, double value, double s, const char* format) {
  char* label = plot_new<char>(arena, TICK_LABEL_BYTES);
  // Rounding can leave a residue where zero is meant, as -0.3 + 3 * 0.1 gives about 5.6e-17. It is
  // judged against the size of the range ends.
  if (std::fabs(value) <= s * TICK_ZERO) {
    std::strcpy(label, "0");
  } else {
    std::snprintf(label, TICK_LABEL_BYTES, format, value);
    shorten_exponent(label);
  }
  return label;
}

// Counted ticks over [lo, hi]: positions first + k * step, k counted from first, so that with
// subdivisions every fifth one from first is labelled.
TickSet* counted_ticks(Arena* arena, double lo, double hi, std::int32_t n, double min_step,
                       std::int32_t subdivisions, const char* format) {
  auto* set = plot_new<TickSet>(arena, 1);
  set->kind = PLOT_VALUES_COUNT;
  double s = std::fabs(lo) + std::fabs(hi);
  double first, step;
  tick_spacing(lo, hi, n, min_step, &first, &step);
  bool subdivided = subdivisions > 1;
  if (subdivided) step /= subdivisions;
  // A range without width or a value beyond doubles has no ticks to count.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(first)) return set;
  // Without the slack, rounding could lose a tick at either end. With lo 0, hi 10, first 0 and
  // step 2, k runs from 0 to 5. Under subdivision k can start below zero: lo 3, first 5 and step 1
  // begin at k = -2.
  double slack = s * TICK_RANGE_SLACK;
  double k_low = std::ceil((lo - slack - first) / step);
  double k_high = std::floor((hi + slack - first) / step);
  // Written as a negation so that NaN bounds also return here.
  if (!(k_low <= k_high)) return set;
  // Limited while still a double, because converting a value too large for the integer would be
  // undefined.
  if (k_high - k_low + 1 > static_cast<double>(TICK_MAX_COUNT)) {
    k_high = k_low + static_cast<double>(TICK_MAX_COUNT) - 1;
  }
  auto count = static_cast<std::int32_t>(k_high - k_low + 1);
  set->positions = plot_new<double>(arena, count);
  set->labels = plot_new<char*>(arena, count);
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    double k = k_low + i;
    double v = first + k * step;
    if (v < lo - slack || v > hi + slack) continue;  // rounding at the very ends
    set->positions[kept] = v;
    bool labelled = !subdivided || std::fmod(k, TICK_LABEL_EVERY) == 0;
    set->labels[kept] = labelled ? make_label(arena, v, s, format) : nullptr;
    ++kept;
  }
  set->count = kept;
  return set;
}

}  // namespace

void tick_spacing(double lo, double hi, std::int32_t n, double min_step, double* first,
                  double* step) {
  // Puts every position outside the range: for 0 to 10, first is -0.5 and the next would be 10.5.
  if (n <= 0) {
    *first = lo - 0.5;
    *step = hi - lo + 1;
    return;
  }
  // One tick in the middle: for 0 to 10 it is 5, and a step of 11 keeps the neighbours outside.
  if (n == 1) {
    *first = (lo + hi) / 2;
    *step = hi - lo + 1;
    return;
  }
  double raw = (hi - lo) / (n - 1);
  double h = raw < min_step ? min_step : raw;
  // The power of ten at or below h. With lo equal to hi and a minimum of zero, p and the step
  // become 0, which counted_ticks turns down.
  double p = std::pow(10.0, std::floor(std::log10(h)));
  double s;
  // Here each choice is at least p and so already exceeds the minimum.
  if (min_step < p && p < raw) {
    if (TICK_STEP_FACTOR * raw >= 5 * p) {
      s = 5 * p;
    } else if (TICK_STEP_FACTOR * raw >= 2 * p) {
      s = 2 * p;
    } else {
      s = p;
    }
  } else {
    // Grows to a 1, 2 or 5 step that reaches the minimum: from 1, a minimum of 3 gives 5, and a
    // minimum of 7 gives 10.
    s = p;
    // Only a positive step can grow to the minimum.
    while (s > 0 && std::isfinite(s) && s < min_step) {
      if (2 * s >= min_step) {
        s *= 2;
      } else if (5 * s >= min_step) {
        s *= 5;
      } else {
        s *= 10;
      }
    }
  }
  *step = s;
  *first = std::ceil(lo / s) * s;
}

TickSet* tick_labels(Arena* arena, double lo, double hi, std::int32_t n, double min_step,
                     const PlotValueList* spec, std::int32_t subdivisions) {
  std::int32_t kind = spec != nullptr ? spec->kind : PLOT_VALUES_COUNT;
  std::int32_t count = spec != nullptr ? spec->count : n;
  // A list that claims given values but has none is treated as a count.
  bool given = (kind == PLOT_VALUES_GIVEN || kind == PLOT_VALUES_LABELLED) && spec->values != nullptr;
  // Callers must expect null here, whereas a range that is not finite yields an empty set.
  if (count <= 0) return nullptr;
  // Affects only the range; given values keep their own order and are not checked against it.
  if (lo > hi) std::swap(lo, hi);
  char format[16];
  label_format(lo, hi, format, sizeof format);
  if (!given) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
      auto* empty = plot_new<TickSet>(arena, 1);
      empty->kind = PLOT_VALUES_COUNT;
      return empty;
    }
    if (count > TICK_MAX_COUNT) count = static_cast<std::int32_t>(TICK_MAX_COUNT);
    return counted_ticks(arena, lo, hi, count, min_step, subdivisions, format);
  }
  auto* set = plot_new<TickSet>(arena, 1);
  set->kind = kind;
  set->count = count;
  set->positions = plot_new<double>(arena, count);
  set->labels = plot_new<char*>(arena, count);
  double s = std::fabs(lo) + std::fabs(hi);
  for (std::int32_t i = 0; i < count; ++i) {
    set->positions[i] = spec->values[i];
    if (kind == PLOT_VALUES_LABELLED && spec->labels != nullptr) {
      // The pointer is shared with the plot's list, so those strings must live as long as the tick
      // set.
      set->labels[i] = spec->labels[i];
    } else {
      set->labels[i] = make_label(arena, spec->values[i], s, format);
    }
  }
  return set;
}

void shorten_exponent(char* label) {
  char* e = std::strpbrk(label, "eE");
  if (e == nullptr || (e[1] != '+' && e[1] != '-')) return;
  char* digits = e + 2;
  // Only three digits with a leading zero are cut: "1e+005" becomes "1e+05", while "1e+100" and
  // "1e+05" stay.
  if (std::strlen(digits) == 3 && digits[0] == '0' && std::strspn(digits, "0123456789") == 3) {
    std::memmove(digits, digits + 1, 3);  // the two digits and the terminator
  }
}
