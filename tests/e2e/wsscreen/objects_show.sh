#!/usr/bin/env bash
# A worksheet with a bitmap and a button drawn by oxwtool show under Xvfb: the screenshot holds
# the picture's pixels where the trace puts the bitmap, the button's face with its raised bevel,
# and, with the paragraph selected, the bitmap inverted inside the selection.
#   objects_show.sh OXWTOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
oxwtool=$1
section=objects
source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd python3 convert
harness_log=err

python3 "$here/../oxwtool/cases/bitmap_button_records/oxw_bitmap.py" write pic.oxw 40 30 ||
  fail "no worksheet made"
server 640x480x24
show_run() {
  local name=$1 ready=$2
  shift 2
  "$oxwtool" show pic.oxw "$@" >"$name.out" 2>"$name.err" &
  local pid=$!
  pids+=($pid)
  harness_log=$name.err
  wait_line "$name.out" "$ready"
  local window
  window=$(visible_window --name '^Worksheet$')
  [ -n "$window" ] || fail "no worksheet window appeared"
  screenshot "$window" "$name.ppm" || fail "no screenshot of the $name window"
  [ -n "${OBJECTS_SHOW_KEEP:-}" ] && cp "$name.ppm" "$name.out" "$OBJECTS_SHOW_KEEP/"
  kill "$pid"
  wait "$pid" 2>/dev/null
  wait_gone "$window"
}
show_run plain painted
# From inside the text to the start of the button: the bitmap between is wholly selected.
show_run selected selected --select 0.0 2 0.2 0
result=$(python3 "$here/objects_check.py" 10 plain selected) || fail "$result"
exit 0
