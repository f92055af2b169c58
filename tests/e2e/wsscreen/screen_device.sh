#!/usr/bin/env bash
# The screen device and the own-window adapter under Xvfb, through screen_demo.
#   screen_device.sh SCREEN_DEMO SECTION
# scene: the scene's screenshot checked by pixel against the test device's trace of it.
# adapter: a content window in an own-window adapter's frame: title, size, focus, close.
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
section=$2

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd xwininfo xprop python3
harness_log=err

server 640x480x24
case "$section" in
  scene)
    "$demo" scene >out 2>err &
    pids+=($!)
    wait_line out painted
    window=$(visible_window --name '^Screen Device$')
    [ -n "$window" ] || fail "no scene window appeared"
    sed -n 's/^trace //p' out >trace
    bounded xwd -silent -nobdrs -id "$window" -out shot.xwd || fail "no screenshot"
    result=$(python3 "$here/screen_check.py" shot.xwd trace 10) || fail "$result"
    ;;
  adapter)
    "$demo" adapter >out 2>err &
    pids+=($!)
    demo_pid=$!
    wait_line out "content size 300 200"
    window=$(visible_window --name '^Adapter Window$')
    [ -n "$window" ] || fail "no adapter window appeared"
    bounded xprop -id "$window" WM_NAME | grep -qx 'WM_NAME(STRING) = "Adapter Window"' ||
      fail "WM_NAME: $(xprop -id "$window" WM_NAME)"
    wait_line out "adapter size 300 200"
    # The frame's focus goes on to the content, which installs its menu bar while it has it.
    wait_line out "content focus"
    wait_line out "menu 1021"
    # A resized frame hands its new size to the content.
    bounded xdotool windowsize "$window" 360 240
    wait_line out "content size 360 240"
    # The content refuses the first close: everything stays.
    bounded "$demo" close "$window" || fail "the close request was not sent"
    wait_line out "close refused"
    bounded xdotool key --window "$window" a
    grep -q '^adapter gone$' out && fail "the adapter went with a refused close"
    bounded xwininfo -id "$window" | grep -q IsViewable || fail "the frame left with a refused close"
    # It agrees to the next: content, adapter and frame go; the main window stays.
    bounded "$demo" close "$window" || fail "the close request was not sent"
    wait_line out "close agreed"
    wait_line out "content gone"
    wait_line out "adapter gone"
    wait_gone "$window"
    main=$(visible_window --name '^Adapter Main$')
    [ -n "$main" ] || fail "the main window went too"
    kill -0 "$demo_pid" 2>/dev/null || fail "screen_demo ended: $(tail -3 err)"
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
