#!/usr/bin/env bash
# Modular powering and modp1 in the orvex program beside the same work in PARI/GP and Python 3:
# modp(a &^ e, m) with 1000-digit a, e, m beside pow(a, e, m) and Mod(a, m)^e; modp1 Multiply
# (mod 46327 and 10^9+7) and Gcd (mod 46327) at degrees 10^3 and 10^4 beside gp's Mod
# polynomials. Prints each timing with the ratios ours / gp and ours / Python (below 1: we are
# faster); every round runs all three, and each keeps its best figure.
# Usage: bench/modular_vs_peers.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

# The same operands for all three: decimal texts made once here.
python3 - "$work" <<'PY'
import random, sys
sys.set_int_max_str_digits(0)
random.seed(107)
work = sys.argv[1]
def digits(n):
    return str(random.randint(1, 9)) + "".join(random.choice("0123456789") for _ in range(n - 1))
with open(f"{work}/powmod.txt", "w") as f:
    f.write("\n".join(digits(1000) for _ in range(3)) + "\n")
for p in (46327, 1000000007):
    for d in (1000, 10000):
        with open(f"{work}/poly_{p}_{d}.txt", "w") as f:
            for _ in range(2):
                f.write(" ".join(str(random.randrange(1, p)) for _ in range(d + 1)) + "\n")
PY

list_of() { sed -n "${2}p" "$1" | tr ' ' ','; }
line_of() { sed -n "${2}p" "$1"; }

# The orvex statements and the gp lines, made side by side.
a=$(line_of "$work/powmod.txt" 1) e=$(line_of "$work/powmod.txt" 2) m=$(line_of "$work/powmod.txt" 3)
cat >"$work/work.ov" <<OV
a := $a: e := $e: m := $m:
t0 := time(): for k to 5 do modp(a &^ e, m) od: t1 := time():
printf("powmod_1000_digits %.9f\n", (t1 - t0)/5);
OV
cat >"$work/work.gp" <<GP
default(parisizemax, 2000000000);
a = $a; e = $e; m = $m;
gettime(); for (k = 1, 5, Mod(a, m)^e); printf("powmod_1000_digits %.9f\n", gettime() / 5000.);
GP
for p in 46327 1000000007; do
  for d in 1000 10000; do
    f="$work/poly_${p}_${d}.txt"
    A=$(list_of "$f" 1) B=$(list_of "$f" 2)
    echo "A := modp1(ConvertIn([$A]), $p): B := modp1(ConvertIn([$B]), $p):" >>"$work/work.ov"
    echo "A = Pol(Mod(Vecrev([$A]), $p)); B = Pol(Mod(Vecrev([$B]), $p));" >>"$work/work.gp"
    ops="multiply"
    [ "$p" = 46327 ] && ops="multiply gcd"
    for op in $ops; do
      name="${op}_${p}_${d}"
      case $op in
        multiply) ov="Multiply(A, B)" gp="A * B" ;;
        gcd) ov="Gcd(A, B)" gp="gcd(A, B)" ;;
      esac
      echo "t0 := time(): modp1($ov, $p): t1 := time(): printf(\"$name %.9f\\n\", t1 - t0);" >>"$work/work.ov"
      echo "gettime(); $gp; printf(\"$name %.9f\\n\", gettime() / 1000.);" >>"$work/work.gp"
    done
  done
done
echo "quit;" >>"$work/work.gp"

cat >"$work/work.py" <<'PY'
import sys, time
sys.set_int_max_str_digits(0)
work = sys.argv[1]
a, e, m = (int(l) for l in open(f"{work}/powmod.txt"))
start = time.process_time()
for _ in range(20):
    pow(a, e, m)
print(f"powmod_1000_digits {(time.process_time() - start) / 20:.9f}")
PY

: >"$work/ours.all"
: >"$work/gp.all"
: >"$work/python.all"
for ((round = 0; round < rounds; round++)); do
  "$orvex" -q <"$work/work.ov" | grep -E '^(powmod|multiply|gcd)_' >>"$work/ours.all"
  gp -q -f "$work/work.gp" 2>/dev/null >>"$work/gp.all"
  python3 "$work/work.py" "$work" >>"$work/python.all"
done
peer_table "$work"
