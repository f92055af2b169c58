#!/usr/bin/env bash
# Software floats beside Python's decimal and PARI/GP at D = 1000 and 10000 digits: evalf(1/7),
# evalf(2^(1/2)), a product and a quotient of two D-digit floats, 1.0001^100000 and a complex
# quotient; and exp, ln, sin and sqrt of a D-digit float beside gp and mpmath (the Python figure
# of the rows exp_, ln_, sin_ and sqrt_ is mpmath's). Each figure is the processor time per
# operation, the best of several rounds; the ratios are ours / gp and ours / Python (below 1: we
# are faster). Then the peak resident memory of one exp, ln, sin and sqrt at 10000 digits in a
# process of its own, less that of the same process doing nothing. gp comes from Debian's
# pari-gp, installed here when it is missing.
# Usage: bench/floats_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

# name, repetitions at 1000 digits (a tenth of them, at least one, at 10000 digits).
ops="evalf_1_7 20000 evalf_sqrt2 1000 multiply 50000 divide 2000 power_100000 50 complex_divide 500
     exp 100 ln 50 sin 100 sqrt 1000"

{
  for d in 1000 10000; do
    # Each call of a function gets an argument of its own (u + i*v): evalf remembers results.
    echo "Digits := $d: a := evalf(1/3): b := evalf(2/7): c := 1.0001: j := (-1)^(1/2):"
    echo "u := evalf(7/3): v := evalf(1/10^6):"
    set -- $ops
    while [ $# -gt 0 ]; do
      name=$1 n=$2
      shift 2
      [ $d -eq 10000 ] && n=$(( n / 10 > 0 ? n / 10 : 1 ))
      case $name in
        evalf_1_7) body="evalf(1/7)" ;;
        evalf_sqrt2) body="evalf(2^(1/2))" ;;
        multiply) body="a*b" ;;
        divide) body="a/b" ;;
        power_100000) body="c^100000" ;;
        complex_divide) body="(a+b*j)/(b+a*j)" ;;
        exp | ln | sin) body="evalf($name(u+i*v))" ;;
        sqrt) body="evalf((u+i*v)^(1/2))" ;;
      esac
      echo "t0 := time(): for i to $n do $body od: t1 := time():"
      echo "printf(\"${name}_$d %.9f\\n\", (t1 - t0)/$n);"
    done
  done
} >"$work/floats.ov"

cat >"$work/floats.py" <<'PY'
import decimal, time
from decimal import Decimal
import mpmath

def per_call(f, n):
    f()
    start = time.process_time()
    for _ in range(n):
        f()
    return (time.process_time() - start) / n

for d, scale in ((1000, 1), (10000, 10)):
    ctx = decimal.getcontext()
    ctx.prec = d
    ctx.rounding = decimal.ROUND_HALF_UP
    a, b = Decimal(1) / 3, Decimal(2) / 7
    def cdiv():
        t = b * b + a * a
        return ((a * b + b * a) / t, (b * b - a * a) / t)
    for name, f, n in (("evalf_1_7", lambda: Decimal(1) / 7, 20000), ("evalf_sqrt2", lambda: Decimal(2).sqrt(), 1000),
                       ("multiply", lambda: a * b, 50000), ("divide", lambda: a / b, 2000),
                       ("power_100000", lambda: Decimal("1.0001") ** 100000, 50), ("complex_divide", cdiv, 500)):
        print(f"{name}_{d} {per_call(f, max(1, n // scale)):.9f}")
    mpmath.mp.dps = d
    u = mpmath.mpf(7) / 3
    for name, f, n in (("exp", mpmath.exp, 100), ("ln", mpmath.log, 50), ("sin", mpmath.sin, 100),
                       ("sqrt", mpmath.sqrt, 1000)):
        print(f"{name}_{d} {per_call(lambda: f(u), max(1, n // scale)):.9f}")
PY

cat >"$work/floats.gp" <<'GP'
per_call(f, n) = { my(t); f(); gettime(); for (k = 1, n, f()); t = gettime(); t / n / 1000.; }
report(name, s) = printf("%s %.9f\n", name, s);
{
  foreach ([[1000, 1], [10000, 10]], ds,
    my(d = ds[1], scale = ds[2], a, b);
    default(realprecision, d);
    a = 1/3.; b = 2/7.;
    report(Str("evalf_1_7_", d), per_call(() -> 1/7., max(1, 20000 \ scale)));
    report(Str("evalf_sqrt2_", d), per_call(() -> sqrt(2), max(1, 1000 \ scale)));
    report(Str("multiply_", d), per_call(() -> a * b, max(1, 50000 \ scale)));
    report(Str("divide_", d), per_call(() -> a / b, max(1, 2000 \ scale)));
    report(Str("power_100000_", d), per_call(() -> 1.0001^100000, max(1, 50 \ scale)));
    report(Str("complex_divide_", d), per_call(() -> (a + b*I) / (b + a*I), max(1, 500 \ scale)));
    my(u = 7/3.);
    report(Str("exp_", d), per_call(() -> exp(u), max(1, 100 \ scale)));
    report(Str("ln_", d), per_call(() -> log(u), max(1, 50 \ scale)));
    report(Str("sin_", d), per_call(() -> sin(u), max(1, 100 \ scale)));
    report(Str("sqrt_", d), per_call(() -> sqrt(u), max(1, 1000 \ scale))));
}
quit;
GP

peer_rounds "$work" "$rounds" "$orvex" floats

# peak_kb COMMAND...: the peak resident set of COMMAND with standard input from $input, in kB.
peak_kb() { /usr/bin/time -f %M "$@" <"$input" 2>&1 >/dev/null | tail -1; }
echo
printf '%-28s %12s %12s %12s\n' "peak memory, MB" orvex gp mpmath
echo 'Digits := 10000: u := evalf(7/3):' >"$work/idle.ov"
echo 'default(realprecision, 10000); u = 7/3.;' >"$work/idle.gp"
echo 'import mpmath; mpmath.mp.dps = 10000; u = mpmath.mpf(7) / 3' >"$work/idle.py"
for f in exp ln sin sqrt; do
  cp "$work/idle.ov" "$work/one.ov"; cp "$work/idle.gp" "$work/one.gp"; cp "$work/idle.py" "$work/one.py"
  case $f in
    sqrt) echo 'evalf(u^(1/2)):' >>"$work/one.ov" ;;
    *) echo "evalf($f(u)):" >>"$work/one.ov" ;;
  esac
  gpf=$f; [ $f = ln ] && gpf=log
  echo "$gpf(u);" >>"$work/one.gp"
  pyf=$f; [ $f = ln ] && pyf=log
  echo "mpmath.$pyf(u)" >>"$work/one.py"
  row="${f}_10000"
  for who in ours gp python; do
    case $who in
      ours) cmd=("$orvex" -q); stem=ov ;;
      gp) cmd=(gp -q); stem=gp ;;
      python) cmd=(python3 -); stem=py ;;
    esac
    input="$work/one.$stem"; busy=$(peak_kb "${cmd[@]}")
    input="$work/idle.$stem"; idle=$(peak_kb "${cmd[@]}")
    row="$row $(awk -v b="$busy" -v i="$idle" 'BEGIN { printf "%.1f", (b - i) / 1024 }')"
  done
  printf '%-28s %12s %12s %12s\n' $row
done
