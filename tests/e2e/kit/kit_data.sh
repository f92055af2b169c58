#!/usr/bin/env bash
# The GUI kit's data under Xvfb: kit_demo data takes command lines on standard input and prints
# their results; x11clip is a second clipboard client; xprop reads the cut buffer; screenshots
# compare a played metafile with the same calls drawn directly.
#   kit_data.sh KIT_DEMO X11CLIP SECTION
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
x11clip=$2
section=$3

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd xprop convert compare identify python3
harness_log=err
# Xt keeps no pointer to a selection record that Motif's clipboard makes it allocate when the
# clipboard is taken again (XtOwnSelection in XmClipboardEndCopy). The library has no frame
# pointers, so the report ends in XtMalloc: leaks inside libXt are not reported.
echo "leak:libXt.so" >lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The demo keeps its temporary directory to itself: nothing may be left in it.
mkdir tmp
start_demo() {
  mkfifo commands
  exec 3<>commands
  TMPDIR=$work/tmp "$demo" data <&3 >out 2>err &
  pids+=($!)
  demo_pid=$!
  wait_line out "ready"
  window=$(visible_window --name '^Kit Data$')
  [ -n "$window" ] || fail "no Kit Data window appeared"
}

# send COMMAND EXPECTED: sends a command line and waits for the line it should print.
send() {
  echo "$1" >&3
  wait_line out "$2" "${3:-1}"
}

# quit_demo: the demo ends cleanly and leaves no temporary file.
quit_demo() {
  echo quit >&3
  for _ in $(seq 200); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not quit"
  wait "$demo_pid" || fail "the demo ended with status $?"
  [ -z "$(ls -A tmp)" ] || fail "left in the temporary directory: $(ls -A tmp)"
}

clip_get() { bounded "$x11clip" get "$1"; }
# clip_put FORMAT TEXT: x11clip copies and stays as the clipboard's owner until the next put.
putter=
clip_put() {
  [ -n "$putter" ] && { kill "$putter"; wait "$putter"; } 2>/dev/null
  rm -f put.out
  "$x11clip" put "$1" "$2" >put.out 2>&1 <"${3:-/dev/null}" &
  putter=$!
  pids+=($putter)
  wait_line put.out put
}

server 640x480x24
start_demo

case "$section" in
  text)  # text both ways between the demo and another client; clearing; odd data refused
    clip_put STRING "put by x11clip"
    send pastetext "text: put by x11clip"
    send formats "formats text 1 bitmap 0 picture 0 worksheet 0"
    send "copytext copied in the demo" "copytext 1"
    got=$(clip_get STRING) || fail "x11clip found no text"
    [ "$got" = "copied in the demo" ] || fail "x11clip read \"$got\""
    send formats "formats text 1 bitmap 0 picture 0 worksheet 0" 2
    send clear "cleared"
    send formats "formats text 0 bitmap 0 picture 0 worksheet 0"
    send pastetext "no text"
    clip_get STRING >/dev/null && fail "the cleared clipboard still offers text"
    # Another client's data in our formats that does not parse is refused.
    clip_put image/bmp "BM is not a bitmap"
    send pastebitmap "no bitmap"
    clip_put ORVEX_PICTURE "OXMF and nothing after it"
    send pastepicture "no picture"
    quit_demo
    ;;
  worksheet)  # the registered format inside the demo and as another client sees it
    send "copyworksheet {SECTION" "copyworksheet 1"
    send pasteworksheet "worksheet 7b53454354494f4e0001ff"
    got=$(clip_get WORVEXV5 | od -An -tx1 | tr -d ' \n')
    [ "$got" = "7b53454354494f4e0001ff" ] || fail "x11clip read WORVEXV5 as $got"
    # The same content carries every format put after one clearing.
    send "copytext {SECTION" "copytext 1"
    send copyworksheet "copyworksheet 1" 2
    send copybitmap "copybitmap 1"
    send copypicture "copypicture 1"
    send formats "formats text 1 bitmap 1 picture 1 worksheet 1"
    send pastepicture "picture 17 actions same"
    quit_demo
    ;;
  bitmap)  # a bitmap read back pixel for pixel, read by ImageMagick, and one ImageMagick wrote
    send copybitmap "copybitmap 1"
    send pastebitmap "bitmap 37x23 same 000000"
    clip_get image/bmp >copied.bmp || fail "x11clip found no bitmap"
    [[ "$(identify -format "%m %wx%h" copied.bmp)" =~ ^BMP3?\ 37x23$ ]] ||
      fail "ImageMagick sees $(identify copied.bmp 2>&1)"
    for point in 3,4=21,44,35 36,22=252,242,34 0,22=0,242,110; do
      got=$(convert copied.bmp -format "%[fx:int(255*p{${point%=*}}.r)],%[fx:int(255*p{${point%=*}}.g)],%[fx:int(255*p{${point%=*}}.b)]" info:)
      [ "$got" = "${point#*=}" ] || fail "pixel ${point%=*} of the copied bitmap is $got"
    done
    # Bitmaps ImageMagick wrote, of 24 bits and of 1 bit with a palette, as another client's.
    n=0
    for type in truecolor palette; do
      convert -size 5x3 xc:'#ff8000' -type "$type" "bmp3:$type.bmp"
      clip_put image/bmp - "$type.bmp"
      send pastebitmap "bitmap 5x3 differs ff8000" $((n += 1))
    done
    quit_demo
    ;;
  cut_buffer)  # the cut buffer 0 against xprop's view of it
    send "fetch pre" "fetch 0 [pre] 3"
    bounded xprop -root -f CUT_BUFFER0 8s -set CUT_BUFFER0 ""
    send "fetch pre" "fetch 0 [pre] 3" 2
    send "store cut text" "stored"
    want='CUT_BUFFER0(STRING) = "cut text"'
    [ "$(bounded xprop -root CUT_BUFFER0)" = "$want" ] || fail "xprop: $(xprop -root CUT_BUFFER0)"
    send "store" "stored" 2
    [ "$(bounded xprop -root CUT_BUFFER0)" = "$want" ] || fail "an empty store changed the buffer"
    send "fetch pre-" "fetch 1 [pre-cut text] 12"
    bounded xprop -root -f CUT_BUFFER0 8s -set CUT_BUFFER0 "from xprop"
    send "fetch" "fetch 1 [from xprop] 10"
    quit_demo
    ;;
  metafile)  # played at half scale it gives the pixels of the same calls drawn at half scale
    send metafile "metafile 17 actions 1560 bytes read 1"
    wait_line out "painted"
    screenshot "$window" shot.ppm || fail "no screenshot"
    convert shot.ppm -crop 100x60+20+140 +repage played.ppm
    convert shot.ppm -crop 100x60+220+140 +repage direct.ppm
    differ=$(compare -metric AE played.ppm direct.ppm null: 2>&1)
    [ "$differ" = 0 ] || fail "the played metafile differs from the direct drawing in $differ pixels"
    # Not two blanks: the fill, the triangle, the ellipse and the bitmap are there.
    got=$(python3 "$here/../xvfb/ppm.py" played.ppm 2,2 25,10 75,15 45,50 | tr '\n' ' ')
    [ "$got" = "f0f0f0 ffc800 00aa00 ff00ff " ] || fail "colours of the played picture: $got"
    quit_demo
    ;;
  drag)  # between the two windows, moved and copied; a drop the main window or no window takes
    drag_to() {  # drag_to X Y: from Source's middle to the point of the main window
      bounded xdotool mousemove --window "$window" 80 60 mousedown 1 sleep 0.2 \
        mousemove --window "$window" 150 60 sleep 0.1 mousemove --window "$window" "$1" "$2" \
        sleep 0.2 mouseup 1
    }
    drag_to 280 60
    wait_line out "drop 1 at 60 40: dragged from source"
    wait_line out "drag result 1"
    bounded xdotool keydown ctrl
    drag_to 250 30
    bounded xdotool keyup ctrl
    wait_line out "drop 2 at 30 10: dragged from source"
    wait_line out "drag result 2"
    drag_to 180 200
    wait_line out "drag result 0"
    drag_to 600 400
    wait_line out "drag result 0" 2
    [ "$(grep -c '^drop ' out)" = 2 ] || fail "drops: $(grep '^drop ' out | tr '\n' '|')"
    quit_demo
    ;;
  *)
    fail "no section $section"
    ;;
esac
exit 0
