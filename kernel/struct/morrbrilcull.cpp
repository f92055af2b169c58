// MorrBrilCull: steps of the continued-fraction expansion of a square root for factoring by the
// continued-fraction method. The state goes in and comes out whole, so the library procedure
// that drives the factoring can stop and go on; the steps whose denominators are smooth over the
// factor base, up to a bounded cofactor, are collected as relations.
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

namespace {

// The smooth part of q over the primes whose product is m: prime powers up to the eighth are
// caught by squaring the gcd three times.
Dag smooth_part(Dag m, Dag q) {
  Dag g = integer_gcd(m, q);
  for (int i = 0; i < 3; ++i) g = integer_gcd(integer_multiply(g, g), q);
  return g;
}

Dag absolute(Dag x) { return x.type() == INTNEG ? integer_negate(x) : x; }

struct Expansion {
  Dag x1, x2, q1, q2, p, r, n, m, bound;
  std::vector<Word> relations;

  // Records (x, q shown as `shown`, S) when |q| / S is at most the bound.
  void consider(Dag x, Dag q, Dag shown) {
    Dag s = smooth_part(m, q);
    if (integer_equals_int(s, 0)) return;  // q = 0 with m = 0: nothing divides
    Dag cofactor;
    integer_divrem(absolute(q), s, &cofactor);
    if (integer_compare(cofactor, bound) > 0) return;
    relations.push_back(simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(struct_expseq_of({x.ref, shown.ref, s.ref})).ref)).ref);
  }

  // One pair of steps.
  void step_pair() {
    Dag two_r = integer_add(r, r);
    // First step: the quotient from the previous denominator.
    Dag c = integer_subtract(two_r, p);
    Dag f;
    c = integer_divrem(c, q1, &f);
    x1 = integer_divrem(integer_add(integer_multiply(f, x2), x1), n, nullptr);
    q2 = integer_add(q2, integer_multiply(f, integer_subtract(c, p)));
    consider(x1, q2, integer_negate(q2));
    p = integer_subtract(two_r, c);
    // Second step: from the denominator just made.
    Dag b = integer_divrem(p, q2, &f);
    x2 = integer_divrem(integer_add(integer_multiply(f, x1), x2), n, nullptr);
    q1 = integer_add(q1, integer_multiply(f, integer_subtract(b, c)));
    consider(x2, q1, q1);
    p = b;
  }
};

}  // namespace

Dag builtin_morrbrilcull(BuiltinCall& call) {
  for (std::uint32_t i = 1; i <= 10; ++i)
    if (!dag_is_integer(call.args.op(i))) builtin_argument_error(call);
  Expansion e{call.args.op(1), call.args.op(2), call.args.op(3), call.args.op(4), call.args.op(5),
              call.args.op(6), call.args.op(7), call.args.op(9), call.args.op(10), {}};
  std::int32_t steps = integer_to_int(call.args.op(8));
  for (std::int32_t done = 0; done < steps; done += 2) {
    if (check_interrupt()) raise_interrupted();
    e.step_pair();
  }
  Dag set = simpl_simplify(new_dag2(TAG_SET, simpl_simplify(struct_expseq_of(e.relations)).ref));
  std::vector<Word> state{e.x1.ref, e.x2.ref, e.q1.ref, e.q2.ref, e.p.ref, set.ref};
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(struct_expseq_of(state)).ref));
}

