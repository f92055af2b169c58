#!/usr/bin/env bash
# The PostScript drivers' options and failures, one table row each: a curve is plotted with the
# row's options, and the document must hold the row's lines (and, for pages, be read by
# Ghostscript), or the driver must fail with the row's message, its error reply and status 255.
#   ps_options.sh BIN_DIR PLOTGEN pages|colours|failures
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin_dir=$1
plotgen=$2
section=$3
tree=$(cd "$bin_dir/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

error_reply=$(printf ',\0\0\0E'"'"'\0\0\0Error in device driver: plot terminated' | od -An -c)
failed=0
row=0

# run DRIVER OPTIONS [ENV...]: the plot (with $plot_options) through the driver, into doc,
# reply, err and status; the environment has ORVEX set to the installation tree unless ENV says
# otherwise.
run() {
  local driver=$1 options=$2
  shift 2
  [ $# -gt 0 ] || set -- ORVEX="$tree"
  printf 'header options="%s"\nplot box=0,1,0,1,0,0 style=6 axesstyle=1 %s\nframe box=0,1,0,1,0,0\n%s\n' \
    "$options" "${plot_options:-}" \
    'curves box=0,1,0,1,0,0 points=0,0,0;1,1,0 lists=0,1 colour=6:1,0,0' >plot
  "$plotgen" plot >input.bin || { echo "plotgen failed"; exit 1; }
  env "$@" "$bin_dir/$driver" 3 <input.bin >reply 2>err 3>doc
  status=$?
}

fail() {
  echo "--- row $row ($*)"
  failed=1
}

# holds DRIVER OPTIONS LINE...: the document holds every line.
holds() {
  local driver=$1 options=$2
  shift 2
  row=$((row + 1))
  run "$driver" "$options"
  [ "$status" = 0 ] || fail "$driver '$options': status $status: $(cat err)"
  for line in "$@"; do
    grep -qxF -- "$line" doc || fail "$driver '$options': no line '$line'"
  done
}

# accepts DRIVER OPTIONS LINE...: the same, and Ghostscript reads the page.
accepts() {
  holds "$@"
  bash "$here/check_postscript.sh" doc || fail "$1 '$2': Ghostscript"
}

# refuses DRIVER OPTIONS MESSAGE [ENV...]
refuses() {
  local driver=$1 options=$2 message=$3
  shift 3
  row=$((row + 1))
  run "$driver" "$options" "$@"
  [ "$status" = 255 ] || fail "$driver '$options': status $status"
  [ "$(cat err)" = "$message" ] || fail "$driver '$options': message '$(cat err)'"
  [ "$(od -An -c reply)" = "$error_reply" ] || fail "$driver '$options': reply $(od -An -c reply)"
}

case $section in
pages)
# Landscape by default, portrait, sizes in inches, centimetres and points, the axes area
# grown by shrinkby, margins given.
accepts oplotps "" "540.000000 72.000000 translate" "90 rotate" "0.0936 0.0936 scale" \
  "/defaultFont {/Helvetica findfont 133 scalefont setfont} def" "%%BoundingBox: 72 72 540 719 "
accepts oplotps "portrait" "72.000000 72.000000 translate" \
  "/defaultFont {/Helvetica findfont 154 scalefont setfont} def" "%%BoundingBox: 72 72 540 719 "
accepts oplotps "landscape,portrait landscape" "540.000000 72.000000 translate"
accepts oplotps "width=5in" "612.000000 216.000000 translate" \
  "/defaultFont {/Helvetica findfont 201 scalefont setfont} def" "%%BoundingBox: 0 216 612 576 "
accepts oplotps "axiswidth=400" "612.000000 146.000000 translate" "%%BoundingBox: 0 146 612 646 "
accepts oplotps "portrait width=10cm height=200" "164.500000 296.000000 translate" \
  "/defaultFont {/Helvetica findfont 212 scalefont setfont} def" "%%BoundingBox: 164 296 447 496 "
accepts oplotps "portrait axisheight=2in shrinkby=0.5" "0.000000 252.000000 translate" \
  "/defaultFont {/Helvetica findfont 182 scalefont setfont} def" "%%BoundingBox: 0 252 612 540 "
accepts oplotps "portrait,leftmargin=100,bottommargin=50" "100.000000 50.000000 translate"
# The round ends of a curve filling the whole area reach past it, and so does the box.
accepts oplotps "shrinkby=0" "[] 0 setdash NP 0 0 m 6923 5000 l" "%%BoundingBox: 71 71 540 720 "
accepts oplotps "noborder unknown=1 bogus" "/drawborder false def" "%%BoundingBox: 118 136 493 655 "
# An empty title is still the title of the document, and nothing is drawn for it.
plot_options='title=""' accepts oplotps "" "%%Title: "
grep -q 'puts the title' doc && fail "an empty title was drawn"
;;
colours)
# Grey, CMYK, RGB, and grey again, whichever program.
holds oplotps "" "  0.3 G"
holds oplotcps "" "    0     1     1     0 Y"
holds oplotps "colour" "    0     1     1     0 Y"
holds oplotps "color=rgb" "    1     0     0 C"
holds oplotcps "colour=cmyk" "    0     1     1     0 Y"
holds oplotcps "colour=grey" "  0.3 G"
holds oplotcps "color=gray" "  0.3 G"
holds oplotcps "colour=none" "  0.3 G"
;;
failures)
refuses oplotps "colour=blue" "postscript: invalid color option"
refuses oplotcps "color=" "postscript: invalid color option"
refuses oplotps "shrinkby=1.5" "postscript: invalid shrinkby option"
refuses oplotps "shrinkby=1" "postscript: invalid shrinkby option"
refuses oplotps "shrinkby=-0.1" "postscript: invalid shrinkby option"
refuses oplotps "shrinkby=half" "postscript: invalid shrinkby option"
refuses oplotps "width=0.5" "postscript: invalid width option"
refuses oplotps "width=-2in" "postscript: invalid width option"
refuses oplotps "height=tall" "postscript: invalid height option"
refuses oplotps "height=0" "postscript: invalid height option"
refuses oplotps "axiswidth=nan" "postscript: invalid axiswidth option"
refuses oplotps "axisheight=1e40in" "postscript: invalid axisheight option"
refuses oplotps "leftmargin=0" "postscript: invalid leftmargin option"
refuses oplotps "bottommargin=cm" "postscript: invalid bottommargin option"
refuses oplotps "width=2000000000 height=1" "postscript: invalid paper size"
grep -q '^90 rotate$' doc || fail "the header and prolog stay when the paper size fails"
# The font metrics: ORVEX names the installation, whose afm directory holds Times-Bold.
refuses oplotps "" "cannot load ORVEX environment variable" -u ORVEX
refuses oplotcps "portrait" "cannot locate postscript AFM files" ORVEX=/nonexistent
[ -s doc ] && fail "a document was begun without font metrics"
;;
*)
  echo "unknown section $section"
  exit 2
  ;;
esac

[ $failed = 0 ] && echo "$row rows passed"
exit $failed
