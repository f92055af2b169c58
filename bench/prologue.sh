# Sourced by the benchmark scripts: the checks they make before they measure.

# require_built PROGRAM...: each program exists in a build configured for benchmarks.
require_built() {
  local program
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "no $program: configure with -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON and build" >&2
      exit 1
    fi
  done
}

# require_gp: PARI/GP, installed from Debian's pari-gp when it is missing.
require_gp() {
  command -v gp >/dev/null && return 0
  echo "installing pari-gp" >&2
  apt-get install -y pari-gp >/dev/null || { apt-get update >/dev/null && apt-get install -y pari-gp >/dev/null; }
}

# require_maxima: Maxima, installed from Debian's maxima when it is missing.
require_maxima() {
  command -v maxima >/dev/null && return 0
  echo "installing maxima" >&2
  apt-get install -y maxima >/dev/null || { apt-get update >/dev/null && apt-get install -y maxima >/dev/null; }
}

# bench_work: a scratch directory for the run in $work, removed when the script ends.
bench_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# require_ginsh: GiNaC's ginsh, installed from Debian's ginac-tools when it is missing.
require_ginsh() {
  command -v ginsh >/dev/null && return 0
  echo "installing ginac-tools" >&2
  apt-get install -y ginac-tools >/dev/null || { apt-get update >/dev/null && apt-get install -y ginac-tools >/dev/null; }
}

# best COMMAND...: the best processor time (user and system) of $rounds runs, in seconds. The
# child's processor time, not the wall clock: on a busy machine waiting for a core counts for
# neither side.
best() {
  local best_time="" t
  for _ in $(seq "$rounds"); do
    t=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc -l)" = 1 ]; then best_time=$t; fi
  done
  echo "$best_time"
}
