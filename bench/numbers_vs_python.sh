#!/usr/bin/env bash
# Runs the integer benchmark and three loops of the orvex program, the same work in PARI/GP and in
# Python 3, and prints each timing with the ratios ours / gp and ours / Python (below 1: we are
# faster). The three run in turn several times and each keeps its best figure, so that a busy
# machine favours none. gp comes from Debian's pari-gp, installed here when it is missing.
# Usage: bench/numbers_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
bench="$build/bench/numbers_bench"
orvex="$build/orvex/bin/orvex"
require_built "$bench" "$orvex"
require_gp
bench_work

# The loops through the real program: it prints the processor times around each loop.
cat >"$work/loops.ov" <<'OV'
t0 := time(): s := 0: for i to 10^6 do s := s + i od: t1 := time():
printf("loop_add_1000000 %.9f %.9f\n", t0, t1);
t0 := time(): for i to 10^6 do od: t1 := time():
printf("loop_empty_1000000 %.9f %.9f\n", t0, t1);
t0 := time(): for i to 10^6 do r := irem(i, 7) od: t1 := time():
printf("loop_irem_1000000 %.9f %.9f\n", t0, t1);
OV
run_orvex() {
  "$bench"
  "$orvex" -q <"$work/loops.ov" | awk '/^loop_/ { printf "%s %.9f\n", $1, $3 - $2 }'
}

cat >"$work/work.py" <<'PY'
import math, random, sys, time
sys.set_int_max_str_digits(0)
random.seed(20240601)

def digits(n):
    return str(random.randint(1, 9)) + "".join(random.choice("0123456789") for _ in range(n - 1))

def per_call(f, min_seconds=0.1, batches=5):
    # As the C++ benchmark: the best of several batches of processor time, each a fixed number
    # of calls between two readings of the clock.
    f()
    calls = 1
    while True:
        start = time.process_time()
        for _ in range(calls):
            f()
        if time.process_time() - start >= min_seconds / 4:
            break
        calls *= 2
    best = float("inf")
    for _ in range(batches):
        start = time.process_time()
        for _ in range(calls):
            f()
        best = min(best, (time.process_time() - start) / calls)
    return best

def report(name, seconds):
    print(f"{name} {seconds:.9f}")

for n in (100, 1000, 10000, 100000):
    a, b = int(digits(n)), int(digits(n))
    report(f"mul_{n}", per_call(lambda: a * b))
for w in (250, 2500):
    a, b, c = int(digits(4 * w)), int(digits(4 * w)), int(digits(8 * w))
    report(f"mul_words_{w}", per_call(lambda: a * b))
    report(f"square_words_{w}", per_call(lambda: a * a))
    report(f"divide_words_{2 * w}_{w}", per_call(lambda: divmod(c, b)))
    report(f"isqrt_digits_{8 * w}", per_call(lambda: math.isqrt(c)))
a, b = int(digits(200000)), int(digits(100000))
report("divmod_200000_100000", per_call(lambda: divmod(a, b), 0.5, 3))
a, b = int(digits(10000)), int(digits(10000))
report("gcd_10000", per_call(lambda: math.gcd(a, b)))
report("factorial_20000", per_call(lambda: math.factorial(20000)))
text = digits(100000)
x = int(text)
report("from_decimal_100000", per_call(lambda: int(text)))
report("to_decimal_100000", per_call(lambda: str(x)))

def loop_add():
    s = 0
    for i in range(1, 10**6 + 1):
        s = s + i

def loop_empty():
    for i in range(1, 10**6 + 1):
        pass

def loop_irem():
    for i in range(1, 10**6 + 1):
        r = i % 7

report("loop_add_1000000", per_call(loop_add, 0.1, 1))
report("loop_empty_1000000", per_call(loop_empty, 0.1, 1))
report("loop_irem_1000000", per_call(loop_irem, 0.1, 1))
PY

cat >"$work/work.gp" <<'GP'
default(parisizemax, 2000000000);
setrand(20240601);
rand_digits(n) = 10^(n-1) + random(9 * 10^(n-1));
\\ gettime() is the processor time in milliseconds since its last call: batches are made long
\\ enough for that resolution, then the best of several is kept.
per_call(f, min_seconds = 0.1, batches = 5) = {
  my(calls = 1, t, best);
  f();
  while (1,
    gettime(); for (k = 1, calls, f()); t = gettime();
    if (t >= min_seconds * 1000 / 4, break);
    calls *= 2);
  best = 10^9;
  for (b = 1, batches,
    gettime(); for (k = 1, calls, f()); t = gettime();
    best = min(best, t / calls));
  best / 1000.;
}
report(name, seconds) = printf("%s %.9f\n", name, seconds);
{
  foreach ([100, 1000, 10000, 100000], n,
    my(a = rand_digits(n), b = rand_digits(n));
    report(Str("mul_", n), per_call(() -> a * b)));
  foreach ([250, 2500], w,
    my(a = rand_digits(4 * w), b = rand_digits(4 * w), c = rand_digits(8 * w));
    report(Str("mul_words_", w), per_call(() -> a * b));
    report(Str("square_words_", w), per_call(() -> sqr(a)));
    report(Str("divide_words_", 2 * w, "_", w), per_call(() -> divrem(c, b)));
    report(Str("isqrt_digits_", 8 * w), per_call(() -> sqrtint(c))));
  my(a = rand_digits(200000), b = rand_digits(100000));
  report("divmod_200000_100000", per_call(() -> divrem(a, b), 0.5, 3));
  my(a = rand_digits(10000), b = rand_digits(10000));
  report("gcd_10000", per_call(() -> gcd(a, b)));
  report("factorial_20000", per_call(() -> 20000!));
  my(x = rand_digits(100000), text = Str(x));
  report("from_decimal_100000", per_call(() -> eval(text)));
  report("to_decimal_100000", per_call(() -> Str(x)));
  report("loop_add_1000000", per_call(() -> my(s = 0); for (i = 1, 10^6, s = s + i), 0.1, 1));
  report("loop_empty_1000000", per_call(() -> for (i = 1, 10^6, ), 0.1, 1));
  report("loop_irem_1000000", per_call(() -> my(r); for (i = 1, 10^6, r = i % 7), 0.1, 1));
}
quit;
GP

: >"$work/ours.all"
: >"$work/gp.all"
: >"$work/python.all"
for ((round = 0; round < rounds; round++)); do
  run_orvex >>"$work/ours.all"
  gp -q -f "$work/work.gp" 2>/dev/null >>"$work/gp.all"
  python3 "$work/work.py" >>"$work/python.all"
done
peer_table "$work"
