#!/usr/bin/env bash
# The X11 plot window under Xvfb: a plot goes to oplotx11, the window is found by its class and
# its canvas is checked in a screenshot (xwd, ImageMagick) by simple pixel tests.
#   x11_window.sh OPLOTX11 OPLOTX11_COUNTED PLOTGEN SECTION
# The expose, frames and hardcopy sections use the counted build, which reports on exit how often
# the core ran and its last status line. Every driver writes its status texts to standard error as
# it shows them (ORVEX_TEST_TRACE), so the interaction sections wait for what the window says. The
# clipboard section reads the copy with x11clip, a Motif client beside plotgen.
# Every wait is bounded; a missing tool fails the test rather than skipping it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
driver=$1
counted=$2
plotgen=$3
section=$4

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwd xwininfo xlogo import convert identify gs python3
export ORVEX_TEST_TRACE=1
harness_log=err

done_reply=$(printf '\001\0\0\0 ' | od -An -c)

# plot NAME GENERATOR: the plot description that the function GENERATOR prints becomes NAME.bin.
plot() {
  "$2" >"$1.txt"
  "$plotgen" "$1.txt" >"$1.bin" || fail "plotgen failed for $1"
}

# show NAME [PROGRAM]: the plot in a window; sets window and canvas (500 x 500 by default).
show() {
  local program=${2:-$driver}
  "$program" 3 <"$1.bin" >reply 2>err 3>/dev/null &
  pids+=($!)
  driver_pid=$!
  find_window
}

find_window() {
  window=$(visible_window --class 'Orvex[23]dX11m')
  [ -n "$window" ] || fail "no plot window appeared"
  canvas=$(bounded xwininfo -tree -id "$window" | awk '/ 500x500\+/ {print $1; exit}')
  [ -n "$canvas" ] || fail "no 500 x 500 canvas in the window"
}

# shot FILE: the canvas as a binary PPM.
shot() {
  screenshot "$canvas" "$1"
}

# expect CHECK: polls screenshots until the pixel check holds (at most 20 s).
expect() {
  local why="no screenshot" deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    shot shot.ppm && why=$(python3 "$here/x11_pixels.py" shot.ppm "$1") && return 0
    sleep 0.1
  done
  [ -n "${X11_TEST_KEEP:-}" ] && cp shot.ppm "$X11_TEST_KEEP/$section.ppm"
  fail "$1: $why"
}

# quit_window: key q on the canvas runs the quit action; the driver ends on its own.
quit_window() {
  bounded xdotool mousemove --window "$canvas" 250 250 key q
  for _ in $(seq 100); do kill -0 "$driver_pid" 2>/dev/null || return 0; sleep 0.05; done
  fail "key q did not close the window"
}

# wait_status TEXT [N]: waits until the status line has shown TEXT N times (default 1).
wait_status() {
  local want=${2:-1} deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(grep -cxF "status: $1" err)" -ge "$want" ] && return 0
    sleep 0.05
  done
  fail "the status line did not show \"$1\" (shown: $(grep status: err | tr '\n' '|'))"
}

# runs_of WINDOW AXIS GAP: the middles of the runs of black in a screenshot of the window.
runs_of() {
  bounded xwd -silent -nobdrs -id "$1" | convert xwd:- -depth 8 ppm:runs.ppm
  python3 "$here/x11_pixels.py" runs.ppm runs "$2" "$3"
}

# post_menu MENU: clicks the MENU-th label of the menu bar (0 is File) and waits for its pulldown;
# sets menubar, label_x and pulldown. Clicks, unlike keys sent ahead, cannot overtake the menu's
# grabs: they reach the menu whether its grab has begun or not.
post_menu() {
  local labels before id
  menubar=$(bounded xwininfo -tree -id "$window" | awk '{
      if (match($0, /[0-9]+x[0-9]+\+0\+0 /)) {
        split(substr($0, RSTART, RLENGTH), g, /[x+]/)
        if (g[2] < 60 && g[1] >= 400) { print $1; exit }
      } }')
  [ -n "$menubar" ] || fail "no menu bar"
  mapfile -t labels < <(runs_of "$menubar" columns 5)
  [ "${#labels[@]}" -gt "$1" ] || fail "only ${#labels[@]} labels in the menu bar"
  before=$(viewable_windows)
  label_x=${labels[$1]}
  bounded xdotool mousemove --window "$menubar" "$label_x" 15 click 1
  pulldown=
  for _ in $(seq 200); do
    for id in $(viewable_windows); do
      grep -qx "$id" <<<"$before" || pulldown=$id
    done
    [ -n "$pulldown" ] && return 0
    sleep 0.05
  done
  fail "menu $1 was not posted"
}

# menu MENU ENTRY: chooses the ENTRY-th entry (0 is the first) of the MENU-th menu.
menu() {
  local entries
  post_menu "$1"
  mapfile -t entries < <(runs_of "$pulldown" rows 2)
  [ "${#entries[@]}" -gt "$2" ] || fail "only ${#entries[@]} entries in menu $1"
  bounded xdotool mousemove --window "$pulldown" 30 "${entries[$2]}" click 1
  wait_gone "$pulldown"
}

# posted_menu_height MENU: posts the MENU-th menu, prints the height of its pulldown, unposts it.
posted_menu_height() {
  post_menu "$1"
  bounded xwininfo -id "$pulldown" | awk '/Height:/ {print $2}'
  bounded xdotool mousemove --window "$menubar" "$label_x" 15 click 1  # unposts it
  wait_gone "$pulldown"
}

# animation_bar: sets bar to the window of the animation bar (the one under the menu bar).
animation_bar() {
  bar=$(bounded xwininfo -tree -id "$window" |
        awk '/ 50[0-9]x[0-9]+\+0\+[1-9]/ && !/ 500x500/ {print $1; exit}')
  [ -n "$bar" ] || fail "no animation bar"
}

# press_bar_button K: clicks the K-th picture button of the animation bar (0 is stop).
press_bar_button() {
  local columns height
  mapfile -t columns < <(runs_of "$bar" columns 3)
  [ "${#columns[@]}" -ge 7 ] || fail "only ${#columns[@]} pictures on the animation bar"
  height=$(bounded xwininfo -id "$bar" | awk '/Height:/ {print $2}')
  bounded xdotool mousemove --window "$bar" "${columns[$1]}" $((height / 2)) click 1
}

curve_2d() {  # a black diagonal curve with a boxed frame
  echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=2'
  echo 'frame box=0,1,0,1,0,0'
  echo 'curves box=0,1,0,1,0,0 points=0,0,0;1,1,0 lists=0,1 colour=6:0,0,0'
}

# A red patch surface floating over a larger blue polygon, seen from above.
surface_3d() {
  echo 'header dim=3'
  echo 'plot box=0,2,0,2,0,1 axesstyle=1 projection=0,0,1 style=2'
  echo 'frame box=0,2,0,2,0,1'
  echo 'polygons box=0,2,0,2,0,0 points=0,0,0;2,0,0;2,2,0;0,2,0 lists=0,1,2,3 colour=6:0,0,1'
  echo 'grid box=0,1,0,1,1,1 m=4 n=4 values=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1 colour=6:1,0,0'
}

hues_3d() {  # a surface coloured by height: many more than 32 colours
  echo 'header dim=3'
  echo 'plot box=0,1,0,1,0,1 axesstyle=1 style=2'
  echo 'frame box=0,1,0,1,0,1'
  echo 'grid box=0,1,0,1,0,1 m=12 n=12 colour=4' \
       "values=$(python3 -c 'print(",".join(str(((i*7)%144)/144) for i in range(144)))')"
}

# A surface that takes its colours from the plot: the colour menu can change them.
shaded_3d() {
  echo 'header dim=3'
  echo 'plot box=0,2,0,2,0,1 axesstyle=1 projection=0,0,1 style=2 colour=1'
  echo 'frame box=0,2,0,2,0,1'
  echo 'grid box=0,2,0,2,0,1 m=4 n=4 values=0,0.2,0.4,0.6,0.2,0.4,0.6,0.8,0.4,0.6,0.8,1,0.6,0.8,1,1'
}

turned_3d() {  # the same, but its frame fixes the orientation
  shaded_3d | sed 's/^frame box=0,2,0,2,0,1$/& projection=30,30,1/'
}

three_frames() {  # the same square in red, blue and green; only frame 1 (red) is drawn
  echo 'header dim=3'
  echo 'plot box=0,1,0,1,0,0 axesstyle=1'
  for colour in 1,0,0 0,0,1 0,1,0; do
    echo "frame box=0,1,0,1,0,0"
    echo "polygons box=0,1,0,1,0,0 points=0,0,0;1,0,0;1,1,0;0,1,0 lists=0,1,2,3 colour=6:$colour"
  done
}

# Two grey squares in a box; the larger, mid-grey one fills the centre of the canvas.
grey_2d() {
  echo 'plot box=0,1,0,1,0,0 axesstyle=2'
  echo 'frame box=0,1,0,1,0,0'
  echo 'polygons box=0,1,0,1,0,0 points=0.2,0.2,0;0.8,0.2,0;0.8,0.8,0;0.2,0.8,0 lists=0,1,2,3' \
       'colour=6:0.53,0.53,0.53 style=2'
  echo 'polygons box=0,1,0,1,0,0 points=0,0,0;0.1,0,0;0.1,0.1,0;0,0.1,0 lists=0,1,2,3' \
       'colour=6:0.25,0.25,0.25 style=2'
}

# resources LINE...: the X resources of the windows shown from now on.
resources() {
  printf '%s\n' "$@" >resources
  export XENVIRONMENT=$work/resources
}

# clipboard_copy [OLD_ID]: runs the copy entry (bound to a key by the test's resources) and
# waits until the clipboard names a pixmap other than OLD_ID; sets clip to what x11clip saw.
clipboard_copy() {
  bounded xdotool mousemove --window "$canvas" 250 250 key ctrl+c
  for _ in $(seq 200); do
    clip=$(bounded "$clipboard_reader") && [ "$(sed -n 's/^id //p' <<<"$clip")" != "${1:-}" ] &&
      return 0
    sleep 0.05
  done
  fail "the clipboard holds no new picture: ${clip:-nothing}"
}

# hardcopy KEY [FILE]: chooses the device bound to KEY in the print menu and confirms the
# dialog, after typing FILE over the proposed name when one is given.
hardcopy() {
  bounded xdotool mousemove --window "$canvas" 250 250 key "$1"
  local dialog
  dialog=$(visible_window --name '^hardcopy')
  [ -n "$dialog" ] || fail "no hardcopy dialog after $1"
  # The test's resources give the dialog explicit focus: keys go to its text field.
  bounded xdotool mousemove --window "$dialog" 10 10
  [ -n "${2:-}" ] && bounded xdotool key --repeat 64 BackSpace type "$2"
  bounded xdotool key Return
  for _ in $(seq 200); do
    bounded xdotool search --onlyvisible --name '^hardcopy' >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the hardcopy dialog stayed after OK"
}

# wait_for FILE: until the hardcopy has put FILE in place.
wait_for() {
  for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.05; done
  fail "no $1 written"
}

case "$section" in
  clipboard)  # Edit > Copy: another Motif client gets a one-bit picture, grey as stipples
    server 640x600x24
    clipboard_reader=$(dirname "$plotgen")/x11clip
    resources '*copybutton.accelerator: Ctrl<Key>c'
    plot grey grey_2d
    show grey
    expect grey
    clipboard_copy
    first=$(sed -n 's/^id //p' <<<"$clip")
    # The id as Xlib holds it, one 8-byte item; a 4-byte one would name no pixmap here.
    expected=$(printf '%s\n' "id $first" 'bytes 8' 'depth 1 500x500' 'tile 55 aa 55 aa 55 aa 55 aa')
    [ "$clip" = "$expected" ] || fail "clipboard: $clip"
    clipboard_copy "$first"
    [ "$(sed 1d <<<"$clip")" = "$(sed 1d <<<"$expected")" ] || fail "second copy: $clip"
    bounded "$clipboard_reader" gone "$first" || fail "the first copy's pixmap was kept"
    quit_window
    ;;
  hardcopy)  # File > Print > a device: the driver program writes the file, the window goes on
    server 640x600x24
    resources '*devicelist: ps,gif,nodriver' '*ps.accelerator: Ctrl<Key>p' \
              '*gif.accelerator: Ctrl<Key>g' '*nodriver.accelerator: Ctrl<Key>n' \
              '*hardcopy_popup.keyboardFocusPolicy: explicit'
    # The drivers are found through PATH and their files through ORVEX, as from an installation.
    PATH="$(dirname "$driver"):$PATH"
    export ORVEX=$(cd "$(dirname "$driver")/.." && pwd)
    plot curve curve_2d
    show curve "$counted"
    expect curve
    hardcopy ctrl+p
    wait_for plotoutfile.ps
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox plotoutfile.ps 2>bbox || fail "gs: $(cat bbox)"
    grep -Eq '^%%BoundingBox: [0-9]+ [0-9]+ [0-9]+ [0-9]+' bbox || fail "gs drew nothing: $(cat bbox)"
    # The name typed for one device is proposed, with its own extension, for the next.
    hardcopy ctrl+p graph.eps
    wait_for graph.eps
    hardcopy ctrl+g
    wait_for graph.gif
    [ "$(identify -format '%m' graph.gif 2>&1)" = GIF ] || fail "graph.gif: $(identify graph.gif 2>&1)"
    hardcopy ctrl+n
    for _ in $(seq 200); do grep -q 'plot driver not found' err && break; sleep 0.05; done
    grep -q 'plot driver not found' err || fail "no message for the missing driver"
    ls graph.nodriver* >/dev/null 2>&1 && fail "a file was left for the missing driver"
    kill -0 "$driver_pid" 2>/dev/null || fail "the window ended with the missing driver"
    expect curve
    hardcopy ctrl+p missing/graph.ps
    quit_window
    grep -q '^status: Could not open output file$' err || fail "status line: $(grep status: err)"
    ;;
  curve_2d)
    server 640x600x24
    plot curve curve_2d
    show curve
    [ "$(od -An -c reply)" = "$done_reply" ] || fail "reply $(od -An -c reply) before the window"
    bounded xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "window not mapped"
    expect curve
    ;;
  from_orvex)  # orvex hands the plot to oplotx11 and goes on at once, its driver found beside it
    server 640x600x24
    mkfifo statements
    env -u ORVEX PATH=/usr/bin:/bin "$(dirname "$driver")/orvex" -t <statements >orvex.out 2>err &
    pids+=($!)
    exec 6>statements
    printf '%s\n' 'INTERFACE_SET(plotdevice, x11);' \
      'INTERFACE_PLOT(CURVES([[0, 0], [1, 1]]), AXESSTYLE(BOX));' '1+1;' >&6
    find_window
    for _ in $(seq 100); do grep -qx 2 orvex.out && break; sleep 0.05; done
    grep -qx 2 orvex.out || fail "orvex did not go on after the plot: $(cat orvex.out)"
    expect curve
    exec 6>&-
    ;;
  reverse_video)
    server 640x600x24
    echo '*reverseVideo: True' >resources
    export XENVIRONMENT=$work/resources
    plot curve curve_2d
    show curve
    expect reverse
    ;;
  surface_3d)
    server 640x600x24
    plot surface surface_3d
    show surface
    expect surface
    ;;
  pseudocolor)
    server 640x600x8
    plot hues hues_3d
    show hues
    expect colourful
    root_map=$(bounded xwininfo -root | awk '/Colormap:/ {print $2}')
    canvas_map=$(bounded xwininfo -id "$canvas" | awk '/Colormap:/ {print $2}')
    [ "$canvas_map" != "$root_map" ] || fail "no private colormap after 32 colours"
    quit_window
    plot surface surface_3d
    show surface
    expect surface
    ;;
  grayscale)
    server 640x600x8 -cc 1
    plot surface surface_3d
    show surface
    expect grey
    ;;
  directcolor)
    server 640x600x24 -cc 5
    plot surface surface_3d
    show surface
    expect surface
    ;;
  mono)
    # Xvfb here cannot start a screen of depth 1; a StaticGray screen takes the same
    # monochrome scheme (black and white pixels, grey stipples).
    server 640x600x8 -cc 0
    plot surface surface_3d
    show surface
    expect mono
    ;;
  expose)
    server 640x600x24
    plot surface surface_3d
    show surface "$counted"
    expect surface
    shot before.ppm
    # Another client's window covers the canvas and goes away again.
    xlogo -geometry 600x560+0+0 &
    cover=$!
    pids+=($cover)
    for _ in $(seq 100); do
      bounded xdotool search --onlyvisible --class xlogo >/dev/null 2>&1 && break
      sleep 0.05
    done
    shot covered.ppm
    cmp -s before.ppm covered.ppm && fail "the covering window did not cover the canvas"
    kill "$cover"
    for _ in $(seq 100); do
      shot after.ppm
      cmp -s before.ppm after.ppm && break
      sleep 0.1
    done
    cmp -s before.ppm after.ppm || fail "the uncovered pixels differ from before"
    # A larger window: the canvas grows and is drawn again from the same lists.
    bounded xdotool windowsize "$window" 600 640
    for _ in $(seq 100); do
      bounded xwininfo -id "$canvas" | grep -q 'Width: 500' || break
      sleep 0.05
    done
    bounded xwininfo -id "$canvas" | grep -q 'Width: 500' && fail "the canvas kept its size"
    expect surface
    quit_window
    grep -q '^full redraws: 1$' err || fail "exposures or the resize ran the core: $(grep redraws err)"
    ;;
  parent_gone)
    server 640x600x24
    plot curve curve_2d
    bash -c '"$0" 3 <curve.bin >reply 2>err 3>/dev/null & echo $! >driver.pid; wait' "$driver" &
    parent=$!
    pids+=($parent)
    find_window
    driver_pid=$(cat driver.pid)
    pids+=($driver_pid)
    kill -9 "$parent"
    wait "$parent" 2>/dev/null
    start=$(date +%s%N)
    gone=
    for _ in $(seq 300); do
      if ! xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
        gone=$(date +%s%N)
        break
      fi
      sleep 0.02
    done
    [ -n "$gone" ] || fail "the window outlived its parent"
    elapsed=$(( (gone - start) / 1000000 ))
    # The watchdog looks every 100 ms; the bound is wide so that a loaded machine passes too.
    [ "$elapsed" -le 3000 ] || fail "the window closed ${elapsed} ms after its parent died"
    for _ in $(seq 200); do
      state=$(awk '{print $3}' "/proc/$driver_pid/stat" 2>/dev/null)
      [ -z "$state" ] || [ "$state" = Z ] && exit 0
      sleep 0.02
    done
    fail "the driver process outlived its window by 4 s"
    ;;
  frames)
    server 640x600x24
    plot frames three_frames
    show frames "$counted"
    expect first_frame
    quit_window
    grep -q '^status: All Frames Completed$' err || fail "status line: $(grep status: err)"
    ;;
  menu_style_2d)  # a style entry redraws a 2-D window at once: the curve becomes its end points
    server 640x600x24
    plot curve curve_2d
    show curve
    expect curve
    menu 2 3  # Style: stylepatch, stylepatchnogrid, styleline, stylepoint
    expect points
    ;;
  menu_colour_3d)  # a colour entry shows the box and the angles; the plot action redraws
    server 640x600x24
    plot shaded shaded_3d
    show shaded
    expect colourful_patches
    menu 3 4  # Color: colourxyz, colourxy, colourz, colourzhue, colourzgrey
    wait_status 'Theta=  0 Phi=  0 R=1.00'
    expect box
    bounded xdotool mousemove --window "$canvas" 250 250 key p
    expect grey_patches
    ;;
  menu_fixed)  # the colour entries of a plot whose objects all set their colour are left out
    server 640x600x24
    plot shaded shaded_3d
    show shaded
    expect colourful_patches
    free=$(posted_menu_height 3)
    quit_window
    plot surface surface_3d
    show surface
    expect surface
    fixed=$(posted_menu_height 3)
    # Six colour entries of about 20 pixels each are gone, the light entries stay.
    [ $((free - fixed)) -ge 90 ] && [ "$fixed" -ge 60 ] ||
      fail "colour menu $free pixels high, $fixed with the colours fixed"
    ;;
  animation)  # play shows frames 1 to 3 and stops there; advance then has no more frames
    server 640x600x24
    plot frames three_frames
    show frames
    wait_status 'All Frames Completed'
    expect first_frame
    animation_bar
    press_bar_button 1  # play
    expect green_frame
    # Advance is refused while playing and says so at the last frame once it stopped; the last
    # tick may still be due, so it is pressed again until it answers.
    for _ in $(seq 20); do
      press_bar_button 2
      for _ in $(seq 20); do grep -qx 'status: No more frames' err && break 2; sleep 0.05; done
    done
    wait_status 'No more frames'
    expect green_frame
    ;;
  rotate)  # a drag shows the box and the new angles; the plot action draws the turned plot
    server 640x600x24
    plot shaded shaded_3d
    show shaded
    expect colourful_patches
    bounded xdotool mousemove --window "$canvas" 250 250 mousedown 1
    wait_status 'Theta=  0 Phi=  0 R=1.00'
    # 50 pixels right of 500 turn Theta by -18, 30 pixels down Phi by -10.8
    bounded xdotool mousemove --window "$canvas" 300 280
    wait_status 'Theta=-18 Phi=-11 R=1.00'
    bounded xdotool mouseup 1
    expect box
    bounded xdotool key p
    expect colourful_patches
    quit_window
    # A plot whose frame fixes its orientation does not turn: the next status line, from a
    # menu entry chosen after the drag, still shows the angles of the start.
    plot turned turned_3d
    show turned
    expect colourful_patches
    bounded xdotool mousemove --window "$canvas" 250 250 mousedown 1 mousemove --window "$canvas" 300 280 mouseup 1
    menu 3 4
    wait_status 'Theta=  0 Phi=  0 R=1.00'
    [ "$(grep -c '^status: ' err)" = 1 ] || fail "the fixed plot turned: $(grep status: err | tr '\n' '|')"
    ;;
  zoom)  # a 200 x 200 window centred at the pointer while the middle button is down
    server 640x600x24
    plot surface surface_3d
    show surface
    expect surface
    read -r cx cy < <(bounded xwininfo -id "$canvas" |
                      awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {print x, $4}')
    bounded xdotool mousemove --window "$canvas" 250 250 mousedown 2
    zoom=
    for _ in $(seq 200); do
      zoom=$(bounded xwininfo -root -tree | awk '/ 200x200\+/ {print $1; exit}')
      [ -n "$zoom" ] && break
      sleep 0.05
    done
    [ -n "$zoom" ] || fail "no zoom window"
    read -r zx zy < <(bounded xwininfo -id "$zoom" |
                      awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {print x, $4}')
    for d in $((zx - (cx + 150))) $((zy - (cy + 150))); do
      [ "${d#-}" -le 2 ] || fail "zoom window at $zx,$zy; the pointer is at $((cx + 250)),$((cy + 250))"
    done
    canvas=$zoom
    expect zoomed
    bounded xdotool mouseup 2
    for _ in $(seq 200); do
      bounded xwininfo -root -tree | grep -q ' 200x200+' || break
      sleep 0.05
    done
    bounded xwininfo -root -tree | grep -q ' 200x200+' && fail "the zoom window stayed after the release"
    ;;
  locate)  # a click shows the plot coordinates under the pointer
    server 640x600x24
    plot curve curve_2d
    show curve
    expect curve
    bounded xdotool mousemove --window "$canvas" 250 250 click 1
    wait_status 'X =     0.5, Y =     0.5'
    bounded xdotool mousemove --window "$canvas" 475 25 click 1
    wait_status 'X =       1, Y =       1'
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
