#!/usr/bin/env bash
# The GUI kit under Xvfb: kit_demo opens a window with a child, draws, and prints on standard
# output what it receives; its trace (ORVEX_TEST_TRACE) goes to standard error. Each section
# drives it with xdotool, xprop or its own close request and waits on what it prints.
#   kit_window.sh KIT_DEMO AFM_DIR SECTION
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
afm_dir=$2
section=$3

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd xwininfo xprop fc-match python3
export ORVEX_TEST_TRACE=1
harness_log=err

start_demo() {
  "$demo" >out 2>err &
  pids+=($!)
  demo_pid=$!
  wait_line out "focus main"
  window=$(visible_window --name '^Kit Demo$')
  [ -n "$window" ] || fail "no kit_demo window appeared"
}

# key KEY...: presses the keys in the focused window and waits until the last one arrived.
key() {
  local before
  before=$(grep -c '^key ' out)
  bounded xdotool key "$@"
  for _ in $(seq 400); do
    [ "$(grep -c '^key ' out)" -ge $((before + $#)) ] && return 0
    sleep 0.05
  done
  fail "the keys $* did not all arrive: $(grep '^key ' out | tr '\n' '|')"
}

# colours_at POINT...: the colours of the window's pixels at x,y points, one a line.
colours_at() {
  bounded xwd -silent -nobdrs -id "$window" -out shot.xwd || fail "no screenshot"
  python3 "$here/../xvfb/ppm.py" shot.xwd "$@"
}

expect_colours() {  # expect_colours "POINT=RRGGBB"...
  local pair points=() want=() got
  for pair in "$@"; do points+=("${pair%=*}"); want+=("${pair#*=}"); done
  got=$(colours_at "${points[@]}" | tr '\n' ' ')
  [ "$got" = "${want[*]} " ] || fail "colours at ${points[*]}: $got, expected ${want[*]}"
}

# eventually_colours "POINT=RRGGBB"...: polls screenshots until the colours hold (at most 20 s).
eventually_colours() {
  local deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    (expect_colours "$@") >/dev/null && return 0
    sleep 0.05
  done
  expect_colours "$@"
}

# set_event WINDOW TEXT: sets ORVEX_APP_EVENT on the window as 8-bit text.
set_event() {
  bounded xprop -id "$1" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT "$2" || fail "xprop failed"
}

canvas_window() {  # the child window: the only 200x100 window inside the main one
  bounded xwininfo -tree -id "$window" | awk '/ 200x100\+20\+20 / {print $1; exit}'
}

server 640x480x24
start_demo

case "$section" in
  input)  # clicks with their counts and buttons, keys with the modifier bits, the shell's names
    bounded xdotool mousemove --window "$window" 50 50 click 1 click 1 click 3
    wait_line out "up canvas 30 30 buttons 4 clicks 1 modifiers 0x0000"
    expected="down canvas 30 30 buttons 1 clicks 1 modifiers 0x0000
up canvas 30 30 buttons 1 clicks 1 modifiers 0x0000
down canvas 30 30 buttons 1 clicks 2 modifiers 0x0000
up canvas 30 30 buttons 1 clicks 2 modifiers 0x0000
down canvas 30 30 buttons 4 clicks 1 modifiers 0x0000
up canvas 30 30 buttons 4 clicks 1 modifiers 0x0000"
    [ "$(grep -E '^(down|up) ' out)" = "$expected" ] || fail "clicks: $(grep -E '^(down|up) ' out)"
    bounded xdotool mousemove --window "$window" 150 200 keydown shift click 1 keyup shift
    wait_line out "down main 150 200 buttons 1 clicks 1 modifiers 0x1000"
    key ctrl+shift+c Return Delete alt+Left Page_Down F2 a
    expected="key 0x3202 char 3
key 0x0500 char 13
key 0x0506 char 127
key 0x4402 char 0
key 0x0407 char 0
key 0x0301 char 0
key 0x0200 char 97"
    [ "$(grep '^key ' out)" = "$expected" ] || fail "keys: $(grep '^key ' out | tr '\n' '|')"
    grep -qx 'title: Kit Demo' err || fail "no title trace: $(cat err)"
    bounded xprop -id "$window" WM_NAME | grep -qx 'WM_NAME(STRING) = "Kit Demo"' ||
      fail "WM_NAME: $(xprop -id "$window" WM_NAME)"
    bounded xprop -id "$window" WM_CLASS | grep -q ', "OrvexVR5"$' ||
      fail "WM_CLASS: $(xprop -id "$window" WM_CLASS)"
    key b
    wait_line err bell
    ;;
  capture)  # a window that captures the mouse gets the clicks outside it, in its own pixels
    key c
    wait_line out captured
    bounded xdotool mousemove --window "$window" 150 200 click 1
    wait_line out "up canvas 130 180 buttons 1 clicks 1 modifiers 0x0000"
    grep -q '^down main' out && fail "the main window got the captured click"
    bounded xdotool mousemove --window "$window" 150 200 click 1  # released on the button's release
    wait_line out "up main 150 200 buttons 1 clicks 1 modifiers 0x0000"
    ;;
  any_input)  # the any-input test sees a due timer and no mouse input; draining does not block
    key y
    wait_line out "anyinput timer 1 mouse 0"
    key d  # draining returns at once when no X event waits
    wait_line out drained
    ;;
  idle)  # idle handlers run when no input waits, the lower priority number first
    key i
    wait_line out "idle 5"
    [ "$(grep '^idle ' out | tr '\n' ' ')" = "idle 1 idle 5 " ] || fail "idle: $(grep '^idle ' out)"
    ;;
  timers)  # a one-shot timer fires once, a repeating one until it stops itself
    key t
    wait_line out "timer once"
    wait_line out "timer repeat 3"
    key a  # a round trip through the loop after the last tick
    [ "$(grep -c '^timer once$' out)" = 1 ] || fail "the one-shot timer fired again"
    grep -q '^timer repeat 4$' out && fail "the repeating timer went on after Stop"
    ;;
  modal)  # nested modal loops block and return in order; the ninth level is refused
    key m
    wait_line out "modal 1 returned 1"
    expected="modal 9 refused"
    for level in 8 7 6 5 4 3 2 1; do expected+=$'\n'"modal $level returned $level"; done
    [ "$(grep '^modal ' out)" = "$expected" ] || fail "modal loops: $(grep '^modal ' out | tr '\n' '|')"
    key a  # the main loop still runs
    ;;
  image)  # an off-screen image copied to the window reads back by pixel, in the kit and on screen
    key p
    wait_line out "pixel 30 30 ff0000"
    expected=$'pixel 10 2 ffff00\npixel 40 10 0000ff\npixel 30 30 ff0000'
    [ "$(grep '^pixel ' out)" = "$expected" ] || fail "pixels: $(grep '^pixel ' out | tr '\n' '|')"
    # The copy, the inverted square, the filled polygon, its outline, the XOR square on it, the
    # clipped fill and beside it, the dashed line, the paper.
    expect_colours 250,22=ffff00 280,30=0000ff 270,50=ff0000 250,110=000000 50,170=ff0000 \
                   50,140=000000 45,155=00ff00 110,190=808080 95,190=ffffff 101,220=0000ff \
                   10,230=ffffff
    ;;
  font)  # Times at 12 points is the face fontconfig gives, with the widths of its AFM file
    key f
    for _ in $(seq 200); do grep -q '^font ' out && break; sleep 0.05; done
    IFS='|' read -r family file pixels ascent descent width < <(sed -n 's/^font //p' out)
    [ -n "${width:-}" ] || fail "no font line: $(cat out)"
    want=$(fc-match -f '%{family[0]}|%{file}' "Times:pixelsize=$pixels:weight=medium:slant=roman")
    [ "$family|$file" = "$want" ] || fail "font $family|$file, fontconfig gives $want"
    afm_width=$(awk -v px="$pixels" '
      /^C / { for (i = 1; i < NF; i++) { if ($i == "WX") w = $(i + 1); if ($i == "N") n = $(i + 1) }
              width[n] = w }
      END { print (width["O"] + width["r"] + width["v"] + width["e"] + width["x"]) * px / 1000 }' \
      "$afm_dir/Times-Roman")
    python3 -c "import sys; sys.exit(abs($width - $afm_width) > 5)" ||
      fail "\"Orvex\" is $width pixels wide, its AFM widths give $afm_width"
    python3 -c "import sys; sys.exit(not ($ascent > 0 and $descent > 0 and $ascent + $descent >= 0.9 * $pixels))" ||
      fail "ascent $ascent, descent $descent at $pixels pixels"
    ;;
  scroll)  # a scroll moves the contents and repaints only the uncovered strip
    key s
    wait_line out scrolled
    wait_line out "paint canvas 0 90 200 10"
    key a  # every paint of the scroll has arrived by now
    [ "$(sed -n '/^scrolled$/,$p' out | grep -c '^paint ')" = 1 ] ||
      fail "paints after the scroll: $(sed -n '/^scrolled$/,$p' out | grep '^paint ' | tr '\n' '|')"
    # Bands of 10 pixels from blue, yellow, green, magenta, moved up one band.
    expect_colours 25,22=ffff00 25,32=00a000 25,112=00a000 25,105=ffff00
    ;;
  cursor)  # the text cursor blinks inverted, stays out of a scroll and leaves nothing when hidden
    key k
    wait_line out "cursor shown"
    eventually_colours 120,60=ffff00 120,75=0000ff  # blue and yellow bands inverted
    eventually_colours 120,60=0000ff                # and blinked away
    key s
    wait_line out "paint canvas 0 90 200 10"
    key h
    wait_line out "cursor hidden"
    # Moved up one band: yellow at 40-49 in the child, blue above it, no inverted pixels.
    expect_colours 120,60=ffff00 121,60=ffff00 120,52=0000ff 121,52=0000ff 120,66=ffff00 \
                   120,75=00a000
    ;;
  resize)  # a resized shell tells its window and paints the new area
    bounded xdotool windowsize "$window" 400 300
    wait_line out "resize 400 300"
    eventually_colours 390,290=ffffff 45,155=00ff00 250,110=000000
    ;;
  app_event)  # events set on the main window arrive and are taken; elsewhere they do not
    set_event "$window" $'Open\n/tmp/a b.oxw'
    wait_line out "appevent Open: /tmp/a b.oxw"
    bounded xprop -id "$window" ORVEX_APP_EVENT | grep -q 'not found' ||
      fail "the property was left on the window"
    canvas=$(canvas_window)
    [ -n "$canvas" ] || fail "no child window"
    set_event "$canvas" $'Print\nfrom the child'
    set_event "$window" 'no newline'
    set_event "$window" $'BM_LAUNCH_TEXT\n1+1;\n2+2;'
    wait_line out 'appevent BM_LAUNCH_TEXT: 1+1;\n2+2;'
    [ "$(grep -c '^appevent ' out)" = 2 ] || fail "events: $(grep '^appevent ' out | tr '\n' '|')"
    grep -q 'Ignored an application event' err || fail "the malformed event went unreported"
    ;;
  close)  # WM_DELETE_WINDOW closes the main window, which ends the program
    bounded "$demo" close "$window" || fail "the close request was not sent"
    wait_line out close
    wait_line out quit
    wait "$demo_pid"
    status=$?
    [ "$status" = 0 ] || fail "kit_demo ended with status $status"
    ;;
  failure)  # a failure inside a callback ends the loop and reaches the caller of the loop
    bounded xdotool key x
    wait_line out "failure: a failure inside a key handler"
    wait "$demo_pid"
    status=$?
    [ "$status" = 3 ] || fail "kit_demo ended with status $status"
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
