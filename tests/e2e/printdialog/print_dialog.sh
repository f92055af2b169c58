#!/usr/bin/env bash
# The print dialog under Xvfb: OK with printing to a file and no file name shows the message and
# keeps the dialog, with the focus in the file name; a name typed there then ends it with OK,
# and the settings come back with the orientation chosen by its mnemonic.
#   print_dialog.sh PRINT_DIALOG_DEMO
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
section=empty_name_refused

source "$here/../xvfb/harness.sh"
need Xvfb xdotool
export ORVEX_TEST_TRACE=1
harness_log=err
# Destroying a text field that holds the primary selection leaves a record inside libXt
# (XtDisownSelection); the library has no frame pointers, so the report ends in XtMalloc.
echo "leak:libXt.so" >lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# wait_focus TITLE: waits until the top-level window of that title has the keyboard focus.
wait_focus() {
  local window
  window=$(visible_window --name "^$1\$")
  [ -n "$window" ] || fail "no window \"$1\" appeared"
  for _ in $(seq 200); do
    [ "$(bounded xdotool getwindowfocus)" = "$window" ] && return 0
    sleep 0.05
  done
  fail "the window \"$1\" did not take the focus"
}
keys() { bounded xdotool key --delay 60 "$@"; }

server 800x600x24
"$demo" >out 2>err &
demo_pid=$!
pids+=($demo_pid)
wait_focus Print
keys Return  # OK is the default button
wait_line err "box error: You must specify a filename."
keys Return
wait_focus Print
keys x period p s alt+d Return  # into the file name field, then landscape by its mnemonic
for _ in $(seq 200); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.05
done
wait_line out 'ok: to file 1, file "x.ps", command "lpr", paper 0, landscape 1, colour 0'
wait "$demo_pid" || fail "the demo ended with status $?"
