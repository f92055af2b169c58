#!/usr/bin/env bash
# The screen device and the own-window adapter under Xvfb, through screen_demo.
#   screen_device.sh SCREEN_DEMO SECTION [OXWTOOL]
# scene: the scene's screenshot checked by pixel against the test device's trace of it.
# adapter: a content window in an own-window adapter's frame: title, size, focus, close.
# images: an off-screen image through its life, on a 24-bit and a 16-bit screen, whose colour
#   list shows what the display makes of the colours.
# show: a worksheet file drawn by oxwtool show, plain, with a selection and with the selection's
#   test-mode outlines, each screenshot checked by pixel against the test device's trace.
# plots: inline plots (a diagonal, four point symbols, a surface over a hidden square) drawn by
#   oxwtool show, checked by pixel against the trace; saved and reopened, the same pixels; the
#   shown worksheet exported as HTML: one GIF a plot, the pixels of its plot area.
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
  images)
    # What the image does is the same on both screens but for how the display shows colours.
    images_expected() {
      cat <<EOF
unsized 0x0
sized 200x150 same device 1
fresh ffffff/0
same extent $1/0
new ascent ffffff/0 same device 1
copied 1 200x150 000000 ffffff
dropped 0
remade 200x150 ffffff/0
colours 1 $1 $2
EOF
    }
    bounded "$demo" images >out24 2>err || fail "screen_demo images failed: $(head -3 err)"
    images_expected 123456 ff8001 | diff - out24 >&2 || fail "the image on a 24-bit screen"
    server 640x480x16
    bounded "$demo" images >out16 2>err || fail "screen_demo images failed: $(head -3 err)"
    images_expected 103452 ff8200 | diff - out16 >&2 || fail "the image on a 16-bit screen"
    ;;
  show)
    oxwtool=$3
    # The one run per variant: a shot once the window is painted (and the selection made).
    show_run() {
      local name=$1 ready=$2
      shift 2
      "$oxwtool" show "$here/show.oxw" "$@" >"$name.out" 2>"$name.err" &
      local pid=$!
      pids+=($pid)
      harness_log=$name.err
      wait_line "$name.out" "$ready"
      local window
      window=$(visible_window --name '^Worksheet$')
      [ -n "$window" ] || fail "no worksheet window appeared"
      screenshot "$window" "$name.ppm" || fail "no screenshot of the $name window"
      kill "$pid"
      wait "$pid" 2>/dev/null
      wait_gone "$window"
    }
    # From the third character of the first line into the section's paragraph.
    ends=(--select 0.0 2 1.1.0 5)
    show_run plain painted
    show_run selected selected "${ends[@]}"
    show_run outlined selected "${ends[@]}" --test-mode
    result=$(python3 "$here/show_check.py" 10 plain selected outlined) || fail "$result"
    ;;
  plots)
    oxwtool=$3
    plot_run() {
      local name=$1 file=$2
      shift 2
      "$oxwtool" show "$file" "$@" >"$name.out" 2>"$name.err" &
      local pid=$!
      pids+=($pid)
      harness_log=$name.err
      wait_line "$name.out" painted
      local window
      window=$(visible_window --name '^Worksheet$')
      [ -n "$window" ] || fail "no worksheet window appeared"
      screenshot "$window" "$name.ppm" || fail "no screenshot of the $name window"
      kill "$pid"
      wait "$pid" 2>/dev/null
      wait_gone "$window"
    }
    plot_run shown "$here/plots.oxw"
    bounded "$oxwtool" roundtrip "$here/plots.oxw" saved.oxw >/dev/null 2>&1 || fail "the plots were not saved"
    plot_run reopened saved.oxw
    mkdir -p html/images
    plot_run exported "$here/plots.oxw" --export-html html/plots.html
    grep -qx exported exported.out || fail "the export did not finish: $(grep -v '^trace' exported.out | tail -2)"
    for k in 1 2 3; do
      bounded identify -format '%w %h %n\n' "html/images/plots$k.gif" >"gif$k.txt" 2>&1 ||
        fail "plots$k.gif: $(cat "gif$k.txt")"
      [ "$(head -1 "gif$k.txt")" = "186 136 1" ] || fail "plots$k.gif: $(cat "gif$k.txt")"
      bounded convert "html/images/plots$k.gif" -depth 8 "ppm:gif$k.ppm" || fail "plots$k.gif unreadable"
    done
    tags=$(grep -c '^<img src="images/plots[123].gif" width=186 height=136>$' html/plots1.html) || true
    [ "$tags" = 3 ] || fail "$tags img tags for the plots: $(grep img html/*.html)"
    [ -n "${KEEP_SHOTS:-}" ] && cp shown.ppm shown.out reopened.ppm "$KEEP_SHOTS"/
    result=$(python3 "$here/plots_check.py" 10 shown reopened gif1 gif2 gif3) || fail "$result"
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
