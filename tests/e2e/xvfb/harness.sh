# The Xvfb harness of the window tests, sourced by their scripts: a server of its own with no
# window manager, bounded X clients, windows found by name or class, screenshots as binary PPM.
# The sourcing script sets section (the case's name) and may set harness_log (a file whose head
# is shown when the case fails). Every wait is bounded; a missing tool fails the test.

# need TOOL...: fails at once when a tool is missing.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (build.sh installs it)"; exit 1; }
  done
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do { kill -9 "$pid" && wait "$pid"; } 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 2

# Every X client the test runs is bounded too, and says where it stopped when it fails.
bounded() {
  timeout 10 "$@" || { local status=$?; [ "$status" = 124 ] && echo "--- $section: $1 hung" >&2; return "$status"; }
}

fail() {
  echo "--- $section: $*"
  if [ -n "${harness_log:-}" ] && [ -s "$harness_log" ]; then
    echo "standard error of the program:"
    head -20 "$harness_log"
  fi
  exit 1
}

# server SCREEN [OPTION...]: an Xvfb of its own on the first free display. It must not reset
# when its last client leaves: a client that connects during the reset (the program, just after
# a probe) is refused, which a loaded machine made frequent enough to fail tests.
server() {
  local screen=$1
  shift
  Xvfb -displayfd 5 -noreset -screen 0 "$screen" -nolisten tcp "$@" 5>display 2>xvfb.err &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s display ] && break
    sleep 0.05
  done
  [ -s display ] || fail "Xvfb did not start: $(cat xvfb.err)"
  export DISPLAY=":$(head -1 display)"
}

# visible_window ARG...: the first visible window that xdotool search ARG... finds, waiting up
# to 10 s; nothing when none appears.
visible_window() {
  local found=
  for _ in $(seq 200); do
    found=$(bounded xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.05
  done
  echo "$found"
}

# viewable_windows: the top-level windows on the screen, one id a line.
viewable_windows() {
  local id
  for id in $(bounded xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    bounded xwininfo -id "$id" | grep -q IsViewable && echo "$id"
  done
}

# wait_gone WINDOW: waits until the window has left the screen.
wait_gone() {
  for _ in $(seq 200); do
    bounded xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.05
  done
  fail "window $1 stayed on the screen"
}

# screenshot WINDOW FILE: the window as a binary PPM. ImageMagick cannot read xwd's GrayScale
# dumps, so those are taken with import.
screenshot() {
  { bounded xwd -silent -nobdrs -id "$1" | convert xwd:- -depth 8 "ppm:$2"; } 2>/dev/null ||
    bounded import -window "$1" -depth 8 "ppm:$2"
}

# wait_line FILE LINE [N]: waits until FILE holds the whole line LINE N times (default 1).
wait_line() {
  local want=${3:-1} deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(grep -cxF -- "$2" "$1" 2>/dev/null)" -ge "$want" ] && return 0
    sleep 0.05
  done
  fail "no line \"$2\" in $1 (it holds: $(tail -5 "$1" 2>/dev/null | tr '\n' '|'))"
}
