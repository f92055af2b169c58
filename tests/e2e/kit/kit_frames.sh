#!/usr/bin/env bash
# The GUI kit's frames under Xvfb: "kit_demo frames" opens a main window with a menu bar, a tool
# box, a status bar and two MDI children, Alpha (two panes and a splitter) and Beta (a popup
# menu). Each section drives it with xdotool and waits on what it prints on standard output and
# on its trace (ORVEX_TEST_TRACE) on standard error.
#   kit_frames.sh KIT_DEMO SECTION
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
section=$2

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd xwininfo xprop python3
export ORVEX_TEST_TRACE=1
harness_log=err

# The client area is 600 x 362 below the menu bar and the tool box; Alpha starts at 10,10 and
# Beta at 150,90, both 300 x 200; a frame's strip holds, from the right, close, maximise and
# minimise buttons 18 pixels apart.
start_demo() {
  "$demo" frames >out 2>err &
  pids+=($!)
  demo_pid=$!
  wait_line out "activate Beta"
  main=$(visible_window --name '^Frames Demo$')
  alpha=$(visible_window --name '^Alpha$')
  beta=$(visible_window --name '^Beta$')
  [ -n "$main" ] && [ -n "$alpha" ] && [ -n "$beta" ] || fail "the frames did not appear"
}

# lines PATTERN: how many lines of out match.
lines() { grep -c -- "$1" out; }

# child_key KEY EXPECTED: a key for the focused child and the line it makes the demo print.
child_key() {
  bounded xdotool key "$1"
  wait_line out "$2" "${3:-1}"
}

# menu KEYS HELP: opens a menu from the keyboard and waits until it is up: its first item,
# highlighted, shows its help text HELP in the status bar once more.
menu() {
  local before
  before=$(grep -cxF -- "status: $2" err)
  bounded xdotool key "$1"
  wait_line err "status: $2" $((before + 1))
}

# popup_up: waits until a popup menu is on the screen beside the main window.
popup_up() {
  for _ in $(seq 200); do
    [ "$(viewable_windows | wc -l)" -ge 2 ] && return 0
    sleep 0.05
  done
  fail "no popup menu appeared"
}

# click WINDOW X Y [BUTTON]
click() { bounded xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }

# expect_frame LINE...: the frames' geometry as the demo prints it.
expect_frames() {
  local before got
  before=$(lines '^frame ')
  bounded xdotool key g
  for _ in $(seq 200); do [ "$(lines '^frame ')" -ge $((before + 2)) ] && break; sleep 0.05; done
  got=$(grep '^frame ' out | tail -2)
  [ "$got" = "$(printf '%s\n' "$@")" ] || fail "frames: $(echo "$got" | tr '\n' '|'), expected $*"
}

# colours "WINDOW:X,Y=RRGGBB"...: screen colours at points given inside windows.
expect_colours() {
  local pair points=() want=() got window xy x y ax ay
  for pair in "$@"; do
    window=${pair%%:*}
    xy=${pair#*:}
    xy=${xy%=*}
    read -r ax ay < <(bounded xwininfo -id "$window" |
                      awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
    x=$((ax + ${xy%,*}))
    y=$((ay + ${xy#*,}))
    points+=("$x,$y")
    want+=("${pair##*=}")
  done
  bounded xwd -silent -root -out shot.xwd || fail "no screenshot"
  got=$(python3 "$here/../xvfb/ppm.py" shot.xwd "${points[@]}" | tr '\n' ' ')
  [ "$got" = "${want[*]} " ] || fail "colours at $*: $got"
}

server 640x480x24
start_demo

case "$section" in
  mdi)  # the active child's strip, z-order and activation by a click on a strip or inside
    child_key z "zorder Beta Alpha active Beta"
    expect_colours "$beta:200,10=000080" "$alpha:150,10=808080" "$beta:100,100=00a000"
    grep -qx 'title: Alpha' err && grep -qx 'title: Beta' err || fail "no title trace: $(cat err)"
    bounded xprop -id "$alpha" WM_NAME | grep -qx 'WM_NAME(STRING) = "Alpha"' ||
      fail "Alpha's WM_NAME: $(xprop -id "$alpha" WM_NAME)"
    click "$alpha" 40 8
    wait_line out "activate Alpha" 2
    wait_line out "deactivate Beta"
    child_key z "zorder Alpha Beta active Alpha"
    # Alpha now covers Beta where they overlap.
    expect_colours "$alpha:150,10=000080" "$beta:200,10=808080" "$beta:20,80=ffff00"
    # A press inside an inactive child activates it and still reaches the window under it.
    click "$beta" 200 100
    wait_line out "down beta 198 78 buttons 1"
    [ "$(grep -E '^(activate Beta|down beta)' out | tail -2 | tr '\n' '|')" = \
      "activate Beta|down beta 198 78 buttons 1|" ] || fail "activation order: $(cat out)"
    child_key z "zorder Beta Alpha active Beta" 2
    # The Window menu lists the children in the order they were made; its entry raises one.
    menu alt+w "Cascades the windows"
    bounded xdotool key 1
    wait_line out "activate Alpha" 3
    child_key z "zorder Alpha Beta active Alpha" 2
    grep -q 'command: 6528' err && fail "a window list entry ran as a command"
    ;;
  maximise)  # maximise, restore and close from the title strip
    click "$alpha" 270 12  # Alpha's maximise button, Alpha inactive
    wait_line err "title: Frames Demo - [Alpha]"
    bounded xprop -id "$main" WM_NAME | grep -qx 'WM_NAME(STRING) = "Frames Demo - \[Alpha\]"' ||
      fail "main WM_NAME: $(xprop -id "$main" WM_NAME)"
    expect_frames "frame Alpha 0 0 600 362 maximized" "frame Beta 150 90 300 200"
    # The maximised child fills the client area: its strip at the top left, its panes to the
    # bottom right corner, nothing of the client's grey or of Beta.
    expect_colours "$alpha:3,3=000080" "$alpha:5,30=0000ff" "$alpha:595,357=ffff00" \
                   "$alpha:300,300=ffff00" "$alpha:599,361=ffff00"
    click "$alpha" 572 10  # the restore button, at the strip's right end now
    wait_line err "title: Frames Demo" 2
    expect_frames "frame Alpha 10 10 300 200" "frame Beta 150 90 300 200"
    expect_colours "$alpha:150,10=000080" "$alpha:310,300=707070"
    click "$alpha" 288 12  # close
    wait_line out "close Alpha"
    wait_gone "$alpha"
    child_key z "zorder Beta Alpha active Beta"
    ;;
  arrange)  # cascade and tile by their rules, minimise to an icon, arrange the icons
    menu alt+w "Cascades the windows"
    bounded xdotool key c
    wait_line err "command: 1351 0"
    # From the bottom up, one strip apart, all reaching the far corner with the last.
    expect_frames "frame Alpha 0 0 578 340" "frame Beta 22 22 578 340"
    menu alt+w "Cascades the windows"
    bounded xdotool key t
    wait_line err "command: 1352 0"
    # Two columns, the active child first.
    expect_frames "frame Alpha 300 0 300 362" "frame Beta 0 0 300 362"
    click "$beta" 252 12  # minimise
    wait_line out "activate Alpha" 2
    expect_frames "frame Alpha 300 0 300 362" "frame Beta 0 338 160 24 minimized"
    expect_colours "$beta:60,10=808080"
    menu alt+w "Cascades the windows"
    bounded xdotool key t  # the icon keeps its row
    wait_line err "command: 1352 0" 2
    expect_frames "frame Alpha 0 0 600 338" "frame Beta 0 338 160 24 minimized"
    click "$alpha" 552 12  # minimise Alpha: the next free place in the icon row
    expect_frames "frame Alpha 160 338 160 24 minimized" "frame Beta 0 338 160 24 minimized"
    click "$beta" 112 12  # restore Beta from its icon
    wait_line out "activate Beta" 2
    menu alt+w "Cascades the windows"
    bounded xdotool key a
    wait_line err "command: 1353 0"
    expect_frames "frame Alpha 0 338 160 24 minimized" "frame Beta 0 0 300 362"
    ;;
  menu)  # mnemonics, accelerators, a disabled item, a check mark set as the menu opens
    bounded xdotool key ctrl+n
    wait_line err "command: 1101 0"
    wait_line out "select 1101"
    bounded xdotool key ctrl+d ctrl+n  # the disabled item's accelerator does nothing
    wait_line err "command: 1101 0" 2
    menu alt+f "Makes a new window"  # the first item, highlighted, shows its help
    bounded xdotool key o
    wait_line out "select 1102 shown 1"
    wait_line err "command: 1102 0"
    menu alt+f "Makes a new window"
    bounded xdotool key d Escape  # the disabled item's mnemonic does nothing either
    wait_line err "status: " 2
    menu alt+f "Makes a new window"
    bounded xdotool key m
    wait_line err "status: A command one level down"
    bounded xdotool key d  # the submenu's item
    wait_line out "select 1106"
    grep -q 'command: 1103' err && fail "the disabled item ran"
    bounded xdotool key alt+F4
    wait_line err "command: 1109 0"
    wait_line out quit
    wait "$demo_pid"
    status=$?
    [ "$status" = 0 ] || fail "kit_demo ended with status $status"
    ;;
  popup)  # a popup at a point answers the chosen id, or 0 after Escape
    click "$beta" 100 100 3
    wait_line out "popup open"
    popup_up
    bounded xdotool key t
    wait_line out "popup 3003"
    grep -qx 'chose 3003 shown 1' out || fail "the check mark was not on: $(cat out)"
    child_key p "popup open" 2
    popup_up
    bounded xdotool key Escape
    wait_line out "popup 0"
    child_key p "popup open" 3
    popup_up
    bounded xdotool key s
    wait_line out "popup 3002"
    ;;
  status)  # the help text of the tool box item under the pointer; buttons, enabled and checked
    before=$(lines '^client ')
    bounded xdotool key m
    for _ in $(seq 200); do [ "$(lines '^client ')" -gt "$before" ] && break; sleep 0.05; done
    bar=$(sed -n 's/^client .* menubar //p' out)
    [ -n "$bar" ] || fail "no client line: $(cat out)"
    bounded xdotool mousemove --window "$main" 13 $((bar + 13))
    wait_line err "status: New window"
    bounded xdotool mousemove --window "$main" 65 $((bar + 12))
    wait_line err "status: Stops nothing"
    bounded xdotool mousemove --window "$main" 300 200
    wait_line err "status: "
    click "$main" 65 $((bar + 12))  # disabled
    click "$main" 36 $((bar + 13))  # checkable
    wait_line out "tool 2002 checked 1"
    click "$main" 36 $((bar + 13))
    wait_line out "tool 2002 checked 0"
    grep -q 'tool 2003' out && fail "the disabled button ran"
    grep -qx 'status: Time: 0.0s' err || fail "no field trace"
    click "$main" 100 $((bar + 10))  # the control in the box takes its own clicks
    wait_line out "down field 13 6 buttons 1"
    # Floating: the same table in a shell of its own, two buttons a row.
    child_key f "floating size 48 50"
    floating=$(visible_window --name '^Floating Tools$')
    [ -n "$floating" ] || fail "no floating tool box"
    click "$floating" 13 13
    wait_line out "floating 2001"
    ;;
  delete)  # a deleted child leaves the z-order; the other stays active
    child_key x "deleted Alpha, 1 left"
    child_key z "zorder Beta active Beta"
    wait_gone "$alpha"
    click "$beta" 288 12  # closing the last one leaves no active child
    wait_line out "close Beta"
    child_key z "zorder Beta active none"
    ;;
  splitter)  # dragging the bar changes the fraction; the owner keeps it within 0.05 and 0.95
    click "$alpha" 40 8
    wait_line out "activate Alpha" 2
    # The bar is 5 pixels at 88 in Alpha's 176-pixel client part, 22 below the frame's top.
    bounded xdotool mousemove --window "$alpha" 100 112 mousedown 1
    bounded xdotool mousemove --window "$alpha" 100 130
    bounded xdotool mousemove --window "$alpha" 100 152 mouseup 1
    wait_line out "split 0.73"
    bounded xdotool mousemove --window "$alpha" 100 152 mousedown 1
    bounded xdotool mousemove --window "$alpha" 100 0 mouseup 1
    wait_line out "split 0.05"
    # Laid out again at 0.05: the bar at 8, the yellow pane below it.
    expect_colours "$alpha:100,25=0000ff" "$alpha:100,40=ffff00"
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
