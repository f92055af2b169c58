// The measured switch-over sizes of the integer algorithms.
#include "kernel/numbers/thresholds.h"

IntegerThresholds integer_default_thresholds() {
  IntegerThresholds t;
  t.ntt_words = 3000;
  t.ntt_long_words = 20000;
  t.newton_words = 4000;
  t.lehmer_words = 3;
  t.half_gcd_words = 25000;
  t.product_tree_factorial = 600;
  return t;
}

IntegerThresholds integer_thresholds = integer_default_thresholds();
