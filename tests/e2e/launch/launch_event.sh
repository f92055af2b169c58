#!/usr/bin/env bash
# Launched text through the X display: another client sets ORVEX_APP_EVENT on launch_demo's main
# window; an event of another name is ignored, "BM_LAUNCH_TEXT" runs its text in the worksheet
# against kserver, and the saved worksheet is the one oxwtool launch makes of the same text.
#   launch_event.sh LAUNCH_DEMO CASE_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
case_dir=$2
section=launch_event

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xprop
harness_log=$work/err

set_event() {  # set_event WINDOW TEXT: ORVEX_APP_EVENT as 8-bit text
  bounded xprop -id "$1" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT "$2" || fail "xprop failed"
}

server 640x480x24
cp "$case_dir/start.oxw" .
"$demo" start.oxw out.oxw >out 2>err &
pids+=($!)
wait_line out "ready"
window=$(visible_window --name '^Launch Demo$')
[ -n "$window" ] || fail "no launch_demo window appeared"

set_event "$window" $'BM_PASTE\nx:=x+1;'
wait_line out "ignored BM_PASTE"
set_event "$window" $'BM_LAUNCH_TEXT\nx:=x+1;'
wait_line out "saved 1"
cmp -s out.oxw "$case_dir/expected.file.out.oxw" || fail "the saved worksheet differs: $(diff out.oxw "$case_dir/expected.file.out.oxw" | head -5)"
echo "launch_event: ok"
