#!/usr/bin/env bash
# xorvex under Xvfb, run from the installation tree with HOME a scratch directory and the test
# trace on: the titles of its windows, its kernel servers, application events and the exit.
# Each section waits on the trace (standard error) and looks at the windows, files and
# processes a user would see.
#   xorvex.sh XORVEX KSTUB KIT_DEMO SECTION (kit_demo sends the window manager's close request)
set -u
here=$(cd "$(dirname "$0")" && pwd)
xorvex=$1
kstub=$2
kit_demo=$3
section=$4

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwininfo xprop xwd convert
export ORVEX_TEST_TRACE=1
harness_log=$work/err
echo "leak:libXt.so" >lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir home
export HOME=$work/home
unset ORVEX

# A small worksheet: one text paragraph.
worksheet() {
  cat >"$1" <<'OXW'
{VERSION 3 0 "IBM INTEL LINUX" "3.0" }
{USTYLETAB {PSTYLE "Normal" -1 0 1 {CSTYLE "" -1 -1 "" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }0 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }}
{SECT 0 {PARA 0 "" 0 "" {TEXT -1 11 "Hello there" }}}
OXW
}

# start ARG...: xorvex with the arguments, up to its main window.
start() {
  "$xorvex" "$@" >out 2>err &
  xorvex_pid=$!
  pids+=($xorvex_pid)
  wait_line err "title: Orvex V Release 5"
  main=$(visible_window --name '^Orvex V Release 5')
  [ -n "$main" ] || fail "no main window appeared"
}

# titles: the document windows' titles, one a line, in the order they were traced.
titles() { grep '^title: ' err | grep -v -e '^title: Orvex V Release 5$' -e '^title: Question$' | sed 's/^title: //'; }

expect_titles() {  # expect_titles TITLE...: after the first untitled or the last wanted window
  local want got
  want=$(printf '%s\n' "$@")
  got=$(titles)
  [ "$got" = "$want" ] || fail "titles: $(echo "$got" | tr '\n' '|'), expected $(echo "$want" | tr '\n' '|')"
}

# stop: the window manager's close request on the main window (the exit command's way) ends
# xorvex with status 0. While a worksheet's kernel still starts up, closing asks whether to
# interrupt it: No, and the request is sent again a little later.
stop() {
  local status asked
  for _ in $(seq 20); do
    asked=$(grep -c '^box query: You are in the middle of a computation' err)
    if ! bounded "$kit_demo" close "$main" 2>/dev/null; then
      kill -0 "$xorvex_pid" 2>/dev/null && fail "the close request was not sent"
      break
    fi
    for _ in $(seq 40); do
      kill -0 "$xorvex_pid" 2>/dev/null || break 2
      [ "$(grep -c '^box query: You are in the middle of a computation' err)" -gt "$asked" ] && break
      sleep 0.05
    done
    if [ "$(grep -c '^box query: You are in the middle of a computation' err)" -gt "$asked" ]; then
      bounded xdotool key Escape
      sleep 0.5
    fi
  done
  for _ in $(seq 200); do kill -0 "$xorvex_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$xorvex_pid" 2>/dev/null && fail "xorvex did not end on the close request"
  wait "$xorvex_pid"
  status=$?
  [ "$status" = 0 ] || fail "xorvex ended with status $status"
}

children() { ps -o pid=,comm= --ppid "$xorvex_pid" 2>/dev/null; }

server 1024x768x24
case "$section" in
  untitled)  # no file: the main window and one untitled worksheet in it
    start
    wait_line err "title: Untitled (1) - [Server 1]"
    child=$(visible_window --name '^Untitled \(1\) - \[Server 1\]$')
    [ -n "$child" ] || fail "no untitled window"
    bounded xwininfo -id "$child" -tree >/dev/null
    # The worksheet is an MDI child: inside the main window, not a top-level window of its own.
    bounded xwininfo -root -children | grep -q '"Untitled (1)' && fail "the worksheet is a top-level window"
    screenshot "$main" main.ppm
    [ -n "${XORVEX_SCREENSHOT:-}" ] && convert main.ppm "$XORVEX_SCREENSHOT"
    # The child's title strip below the bars, the client area's grey beside it.
    colours=$(python3 "$here/../xvfb/ppm.py" main.ppm 100,62 700,300 | tr '\n' ' ')
    read -r strip client <<<"$colours"
    [ "$strip" != "$client" ] && [ "$strip" != ffffff ] || fail "no title strip at 100,62: $colours"
    stop
    ;;
  files)  # the command line's worksheets: -nosplash takes the next word, quotes come off
    worksheet a.oxw
    worksheet b.oxw
    start -nosplash a.oxw
    wait_line err "title: Untitled (1) - [Server 1]"
    expect_titles "Untitled (1) - [Server 1]"
    stop
    : >err
    start a.oxw -nosplash
    wait_line err "title: a.oxw"
    stop
    expect_titles "a.oxw"
    : >err
    start a.oxw b.oxw
    wait_line err "title: b.oxw"
    stop
    expect_titles "a.oxw" "b.oxw"
    : >err
    start '"a.oxw"'
    wait_line err "title: a.oxw"
    stop
    expect_titles "a.oxw"
    ;;
  missing)  # a file that is not there: its two messages, then an untitled worksheet
    start missing.oxw
    for _ in $(seq 200); do grep -q "title: Untitled (1) - \[Server 1\]$" err && break; sleep 0.05; done
    # Before the event loop runs, boxes write their texts to standard error as they are.
    grep -qF "The file missing.oxw could not be found.Unable to load the worksheet" err ||
      fail "not the two messages in their order"
    stop
    ;;
  server)  # the pipe server: its argv and environment, the kernel's options
    ln -s "$kstub" stub
    export KSTUB_RECORD=$work/record
    start -kpipeserver ./stub -q -b L
    wait_line record "argv ./stub"
    wait_line err "title: Untitled (1) - [Server 1]"
    for _ in $(seq 200); do grep -q '^args ' record && break; sleep 0.05; done
    grep -q '^env [0-9]' record || fail "the server saw no PIPES_TRANSFER_VAR: $(grep '^env' record)"
    tr '\0' '\n' <"/proc/$xorvex_pid/environ" | grep -q '^PIPES_TRANSFER_VAR=' &&
      fail "xorvex's own environment holds PIPES_TRANSFER_VAR"
    args=$(grep '^args ' record)
    case " $args " in *" -q "*) ;; *) fail "no -q among the kernel's arguments: $args" ;; esac
    case " $args " in *" -b L "*) ;; *) fail "no -b L among the kernel's arguments: $args" ;; esac
    stop
    ;;
  no_server)  # a server program that is not there: the failure box, the frame goes, xorvex lives
    start -kpipeserver ./nothing
    wait_line err 'box error: Kernel server failure:\nno error information available'
    bounded xdotool key Return
    child=$(bounded xdotool search --name '^Untitled \(1\)' | head -1)
    if [ -n "$child" ]; then wait_gone "$child"; fi
    kill -0 "$xorvex_pid" 2>/dev/null || fail "xorvex ended"
    [ -n "$(visible_window --name '^Orvex V Release 5')" ] || fail "the main window went"
    stop
    ;;
  beside)  # from the tree with PATH lacking it: the kserver beside xorvex serves the worksheet
    PATH=/usr/bin:/bin start
    wait_line err "title: Untitled (1) - [Server 1]"
    for _ in $(seq 200); do children | grep -q kserver && break; sleep 0.05; done
    server_pid=$(children | awk '$2 == "kserver" {print $1}')
    [ -n "$server_pid" ] || fail "no kserver child: $(children | tr '\n' '|')"
    stop
    # The server ended with the program and was waited for.
    kill -0 "$server_pid" 2>/dev/null && fail "the kernel server $server_pid outlived xorvex"
    ;;
  events)  # "Open" opens its file; "BM_LAUNCH_TEXT" runs its text in the active worksheet
    worksheet c.oxw
    start
    wait_line err "title: Untitled (1) - [Server 1]"
    bounded xprop -id "$main" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT $'Open\nc.oxw' || fail "xprop failed"
    wait_line err "title: c.oxw"
    # The result of 1+1 arrives in a new group at the end of the worksheet: 2-D output, drawn in
    # blue, below the worksheet's one line of text.
    blue_output() {
      screenshot "$main" launch.ppm
      python3 - "$here/../xvfb" launch.ppm <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from ppm import read_ppm
width, height, data = read_ppm(sys.argv[2])
# The worksheet's frame sits at the client area's top left; its first line ends above y 95.
found = any(data[(y * width + x) * 3 + 2] > 200 and data[(y * width + x) * 3] < 120
            for y in range(95, 140) for x in range(0, min(width, 520)))
sys.exit(0 if found else 1)
PY
    }
    blue_output && fail "blue output before anything was launched"
    bounded xprop -id "$main" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT $'BM_LAUNCH_TEXT\n1+1;' ||
      fail "xprop failed"
    shown=
    for _ in $(seq 100); do blue_output && { shown=1; break; }; sleep 0.2; done
    [ -n "$shown" ] || fail "no result of 1+1 below the worksheet's text"
    [ -n "${XORVEX_SCREENSHOT:-}" ] && convert launch.ppm "$XORVEX_SCREENSHOT"
    stop
    ;;
  preferences)  # exit writes the preferences file; the servers go with the program
    start
    wait_line err "title: Untitled (1) - [Server 1]"
    for _ in $(seq 200); do children | grep -q kserver && break; sleep 0.05; done
    server_pid=$(children | awk '$2 == "kserver" {print $1}')
    stop
    rc=home/.xorvexv5rc
    [ -s "$rc" ] || fail "no preferences file"
    [ "$(head -1 "$rc")" = "[Options]" ] || fail "first line: $(head -1 "$rc")"
    grep -q '^Test Mode' "$rc" && fail "a Test Mode key was written"
    # A blank line before every header but the first.
    awk 'NR > 1 && /^\[/ && prev != "" {exit 1} {prev = $0}' "$rc" || fail "a header without a blank line before it"
    [ -n "$server_pid" ] || fail "no kernel server ran"
    kill -0 "$server_pid" 2>/dev/null && fail "the kernel server outlived xorvex"
    ;;
  keep_options)  # "Save Options=false": only the recent files change
    printf '[Options]\nSave Options=false\nToolBar=false\n\n[Files]\nFileMRU1=\n' >home/.xorvexv5rc
    cp home/.xorvexv5rc before
    worksheet d.oxw
    start d.oxw
    wait_line err "title: d.oxw"
    stop
    diff before home/.xorvexv5rc | grep '^[<>]' | grep -v '^[<>] FileMRU' >changed
    [ -s changed ] && fail "lines besides the recent files changed: $(tr '\n' '|' <changed)"
    grep -q "^FileMRU1=.*d.oxw$" home/.xorvexv5rc || fail "d.oxw is not the first recent file"
    ;;
  no_home)  # HOME unset: the preferences file is written into the working directory
    unset HOME
    start
    wait_line err "title: Untitled (1) - [Server 1]"
    stop
    [ "$(head -1 .xorvexv5rc 2>/dev/null)" = "[Options]" ] || fail "no preferences in the working directory"
    ;;
  *)
    fail "unknown section"
    ;;
esac
echo "$section: ok"
