#!/usr/bin/env bash
# GIF and PCX images end to end: plots through oplotgif and oplotpcx, checked byte by byte where
# the format is fixed, block by block with gif_structure.py, and as images with ImageMagick.
#   raster_images.sh BIN_DIR PLOTGEN gif|gif_options|pcx|both
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin_dir=$1
plotgen=$2
section=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

error_reply=$(printf ',\0\0\0E'"'"'\0\0\0Error in device driver: plot terminated' | od -An -c)
done_reply=$(printf '\001\0\0\0 ' | od -An -c)
failed=0
fail() {
  echo "--- $*"
  failed=1
}

# plot NAME: the plot description on standard input becomes NAME.bin.
plot() { "$plotgen" /dev/stdin >"$1.bin" || { echo "plotgen failed for $1"; exit 1; }; }

# run DRIVER INPUT: the image into out, the reply into reply, standard error into err.
run() {
  "$bin_dir/$1" 3 <"$2.bin" >reply 2>err 3>out
  status=$?
}

# ok LABEL: the last run succeeded with the reply ' ' and nothing on standard error.
ok() {
  [ "$status" = 0 ] || fail "$1: status $status: $(cat err)"
  [ "$(od -An -c reply)" = "$done_reply" ] || fail "$1: reply $(od -An -c reply)"
  [ -s err ] && fail "$1: standard error: $(cat err)"
}

# refused LABEL MESSAGE: the last run ended with the message, the error reply and no image.
refused() {
  [ "$status" = 255 ] || fail "$1: status $status"
  [ "$(cat err)" = "$2" ] || fail "$1: standard error '$(cat err)'"
  [ "$(od -An -c reply)" = "$error_reply" ] || fail "$1: reply $(od -An -c reply)"
  [ -s out ] && fail "$1: an image was written"
}

# bytes FILE OFFSET COUNT: the bytes as hex pairs.
bytes() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }

# identified FILE EXPECTED: ImageMagick's format, size and frame count, as "GIF 512x512 1".
identified() {
  local got
  got=$(identify -format '%m %wx%h\n' "$1" 2>&1 | sort | uniq -c | awk '{print $2, $3, $1}')
  [ "$got" = "$2" ] || fail "identify $1: '$got', expected '$2'"
}

# pixel FILE X Y: the colour at column X, row Y from the top, as ImageMagick decodes it.
pixel() { convert "$1[0]" -format "%[pixel:p{$2,$3}]" info:; }

curve() {  # curve R,G,B: a curve across the unit box in that colour
  echo "curves box=0,1,0,1,0,0 points=0,0,0;0.5,1,0;1,0,0 lists=0,1,2 colour=6:$1"
}

if [ "$section" = gif ]; then
  # A black curve, no options: 512 x 512, white, black and the palette's black, one image.
  { echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=1'; echo 'frame box=0,1,0,1,0,0'
    curve 0,0,0; } | plot black
  run oplotgif black; ok "black curve"
  [ "$(bytes out 0 25)" = "47 49 46 38 39 61 00 02 00 02 f1 00 00 ff ff ff 00 00 00 00 00 00 00 00 00" ] ||
    fail "black curve: header and table $(bytes out 0 25)"
  [ "$(python3 "$here/gif_structure.py" out | tr '\n' '|')" = "screen 512x512 table=4|image 512x512 lzw=2|trailer|" ] ||
    fail "black curve: structure $(python3 "$here/gif_structure.py" out)"
  identified out "GIF 512x512 1"
  cp out black.gif

  # Black and red: a table of white, black, black, red.
  { echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=1'; echo 'frame box=0,1,0,1,0,0'
    curve 0,0,0; curve 1,0,0; } | plot two
  run oplotgif two; ok "black and red"
  [ "$(bytes out 10 1) $(bytes out 13 12)" = "f1 ff ff ff 00 00 00 00 00 00 ff 00 00" ] ||
    fail "black and red: table $(bytes out 10 1) $(bytes out 13 12)"

  # An empty plot: no palette colour, a table of 2 entries, minimum code size 2.
  printf 'plot box=0,1,0,1,0,0 style=6 axesstyle=1\nframe box=0,1,0,1,0,0\n' | plot empty
  run oplotgif empty; ok "empty"
  [ "$(python3 "$here/gif_structure.py" out | tr '\n' '|')" = "screen 512x512 table=2|image 512x512 lzw=2|trailer|" ] ||
    fail "empty: structure $(python3 "$here/gif_structure.py" out)"
  identified out "GIF 512x512 1"
  [ "$(pixel out 100 100)" = "srgb(255,255,255)" ] || fail "empty: not white"

  # Three frames with a title: one screen, one looping extension, three images, the title in
  # black in the top rows of every frame; with transparency a control extension before each.
  { echo 'header options="width=160,height=48"'
    echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=1 title="Frames"'
    for c in 1,0,0 0,1,0 0,0,1; do echo 'frame box=0,1,0,1,0,0'; curve "$c"; done; } | plot frames
  run oplotgif frames; ok "three frames"
  [ "$(python3 "$here/gif_structure.py" out | tr '\n' '|')" = "screen 160x48 table=8|loop|image 160x48 lzw=3|image 160x48 lzw=3|image 160x48 lzw=3|trailer|" ] ||
    fail "three frames: structure $(python3 "$here/gif_structure.py" out)"
  identified out "GIF 160x48 3"
  for k in 0 1 2; do
    convert "out[$k]" -crop 160x17+0+0 +repage -format '%c' histogram:info: | grep -q '#000000' ||
      fail "three frames: no black title in frame $k"
  done
  { echo 'header options="transparent=TRUE,width=64,height=64"'
    echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=1'
    for c in 1,0,0 0,0,1; do echo 'frame box=0,1,0,1,0,0'; curve "$c"; done; } | plot transparent
  run oplotgif transparent; ok "transparent"
  [ "$(python3 "$here/gif_structure.py" out | tr '\n' '|')" = "screen 64x64 table=4|loop|control 9 0 0|image 64x64 lzw=2|control 9 0 0|image 64x64 lzw=2|trailer|" ] ||
    fail "transparent: structure $(python3 "$here/gif_structure.py" out)"
  identified out "GIF 64x64 2"

fi

if [ "$section" = gif_options ]; then
  # Options: sizes with either separator, colours, transparency words, and refusals.
  options_plot() {
    { echo "header options=\"$1\""; echo 'plot box=0,1,0,1,0,0 style=6 axesstyle=1'
      echo 'frame box=0,1,0,1,0,0'; curve 0,0,1; } | plot options
  }
  for o in "width=300,height=200" "width=300 height=200" "transparent=yes,width=300,height=200,colour"; do
    options_plot "$o"; run oplotgif options; ok "options $o"
    identified out "GIF 300x200 1"
    python3 "$here/gif_structure.py" out | grep -q control && fail "options $o: a control extension"
  done
  while IFS='|' read -r o message; do
    options_plot "$o"; run oplotgif options
    refused "options $o" "$(printf '%s\n' "$message")"
  done <<'ROWS'
width=abc|oplotgif: width option invalid
width=0|oplotgif: width option invalid
height=16385|oplotgif: height option invalid
colors=2|oplotgif: colors option invalid
colours=257|oplotgif: colors option invalid
transparent=|oplotgif: transparent option invalid
ROWS

fi

if [ "$section" = gif ]; then
  # A filled triangle of a known colour, decoded: its colour inside, white outside.
  { echo 'plot box=0,1,0,1,0,0 style=3 axesstyle=1'; echo 'frame box=0,1,0,1,0,0'
    echo 'polygons box=0,1,0,1,0,0 points=0,0,0;1,0,0;0.5,1,0 lists=0,1,2 colour=6:0.2,0.6,1'; } |
    plot triangle
  run oplotgif triangle; ok "triangle"
  [ "$(pixel out 256 300)" = "srgb(51,153,255)" ] || fail "triangle: inside is $(pixel out 256 300)"
  [ "$(pixel out 20 20)" = "srgb(255,255,255)" ] || fail "triangle: outside is $(pixel out 20 20)"
fi

if [ "$section" = pcx ]; then
  # An empty plot at the default size: 9697 bytes, the header of the table, white rows.
  printf 'plot box=0,1,0,1,0,0 style=6 axesstyle=1\nframe box=0,1,0,1,0,0\n' | plot empty
  run oplotpcx empty; ok "pcx empty"
  [ "$(stat -c %s out)" = 9697 ] || fail "pcx empty: $(stat -c %s out) bytes"
  [ "$(bytes out 0 16)" = "0a 05 01 08 00 00 00 00 7f 02 8f 01 80 02 90 01" ] ||
    fail "pcx empty: header $(bytes out 0 16)"
  [ "$(bytes out 64 6)" = "00 01 80 02 01 00" ] || fail "pcx empty: planes, line, palette type $(bytes out 64 6)"
  [ "$(bytes out 8928 10)" = "0c 00 00 00 ff ff ff 00 00 00" ] || fail "pcx empty: palette $(bytes out 8928 10)"
  identified out "PCX 640x400 1"

  # A row of 100 white pixels: runs of 63 and 37.
  printf 'header options="width=100,height=1"\nplot box=0,1,0,1,0,0 style=6 axesstyle=1\nframe box=0,1,0,1,0,0\n' |
    plot row
  run oplotpcx row; ok "pcx row"
  [ "$(bytes out 128 4)" = "ff 01 e5 01" ] || fail "pcx row: $(bytes out 128 4)"
  identified out "PCX 100x1 1"

  # The triangle through PCX, and refusals.
  { echo 'plot box=0,1,0,1,0,0 style=3 axesstyle=1'; echo 'frame box=0,1,0,1,0,0'
    echo 'polygons box=0,1,0,1,0,0 points=0,0,0;1,0,0;0.5,1,0 lists=0,1,2 colour=6:0.2,0.6,1'; } |
    plot triangle
  run oplotpcx triangle; ok "pcx triangle"
  identified out "PCX 640x400 1"
  [ "$(pixel out 320 250)" = "srgb(51,153,255)" ] || fail "pcx triangle: inside is $(pixel out 320 250)"
  printf 'header options="width=abc"\nplot box=0,1,0,1,0,0 style=6\nframe box=0,1,0,1,0,0\n' | plot bad
  run oplotpcx bad; refused "pcx width=abc" "$(printf 'oplotpcx: width option invalid\n')"
  printf 'header options="height=-3"\nplot box=0,1,0,1,0,0 style=6\nframe box=0,1,0,1,0,0\n' | plot bad
  run oplotpcx bad; refused "pcx height=-3" "$(printf 'oplotpcx: height option invalid\n')"
  { echo 'plot box=0,1,0,1,0,0 style=6'; for c in 1,0,0 0,0,1; do echo 'frame box=0,1,0,1,0,0'; curve "$c"; done; } |
    plot frames
  run oplotpcx frames
  [ "$status" = 255 ] || fail "pcx animation: status $status"
  [ "$(cat err)" = "Printer devices do not support animation" ] || fail "pcx animation: '$(cat err)'"
  [ -s out ] && fail "pcx animation: an image was written"
fi

if [ "$section" = both ]; then
  # One coloured surface through both drivers at 700 x 700: the images decode to the same
  # pixels, which checks the LZW codes past 4096 entries and the PCX runs on a busy picture.
  values=$(awk 'BEGIN { for (i = 0; i < 30; i++) for (j = 0; j < 30; j++) printf "%s%.4f", (i || j) ? "," : "", sin(i / 4) * cos(j / 5) }')
  { echo 'header options="width=700,height=700"'
    echo 'plot box=0,1,0,1,-1,1 style=2 title="Surface"'; echo 'frame box=0,1,0,1,-1,1'
    echo "grid box=0,1,0,1,-1,1 m=30 n=30 values=$values colour=4"; } | sed 's/^header/header dim=3/' | plot surface
  run oplotgif surface; ok "surface gif"; cp out surface.gif
  run oplotpcx surface; ok "surface pcx"; cp out surface.pcx
  identified surface.gif "GIF 700x700 1"
  identified surface.pcx "PCX 700x700 1"
  colours=$(convert surface.gif -format '%k' info:)
  [ "$colours" -gt 20 ] || fail "surface: only $colours colours"
  diff_pixels=$(compare -metric AE surface.gif surface.pcx null: 2>&1)
  [ "$diff_pixels" = 0 ] || fail "surface: GIF and PCX differ in $diff_pixels pixels"
fi
exit $failed
