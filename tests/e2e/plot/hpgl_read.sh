#!/usr/bin/env bash
# hp2xx, the HP-GL converter users read plotter files with, reads every unframed HP-GL/2 case
# of oplothpgl and a surface with axes, and ignores none of their instructions.
#   hpgl_read.sh BIN_DIR PLOTGEN CASES_DIR
set -u
bin_dir=$1
plotgen=$2
cases=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0

values=$(awk 'BEGIN { for (i = 0; i < 8; i++) for (j = 0; j < 8; j++) printf "%s%.3f", (i || j) ? "," : "", sin(i / 2) * cos(j / 3) }')
printf 'header dim=3\nplot box=0,1,0,1,-1,1 style=2 axesstyle=2 title="Surface"\nframe box=0,1,0,1,-1,1\ngrid box=0,1,0,1,-1,1 m=8 n=8 values=%s colour=4\n' \
  "$values" >surface.plot
printf 'plot box=0,1,0,1,-1,1 style=6 axesstyle=3 title="Axes"\nframe box=0,1,0,1,-1,1\ncurves box=0,1,0,1,-1,1 points=0,-1,0;0.5,1,0;1,0,0 lists=0,1,2 linestyle=4\n' \
  >axes.plot
plots=(surface.plot axes.plot)
for c in "$cases"/*/; do
  [ "$(cat "$c/driver" 2>/dev/null)" = oplothpgl ] && [ ! -f "$c/status" ] &&
    ! grep -q laserjet "$c/plot" && plots+=("$c/plot")
done
for p in "${plots[@]}"; do
  "$plotgen" "$p" >input.bin || { echo "plotgen failed: $p"; exit 1; }
  "$bin_dir/oplothpgl" 3 <input.bin >/dev/null 2>err 3>out.hpgl || { echo "--- $p: $(cat err)"; failed=1; continue; }
  if ! report=$(hp2xx -m eps -f out.eps out.hpgl 2>&1); then
    echo "--- $p: hp2xx failed"; failed=1; continue
  fi
  if ! echo "$report" | grep -q 'HPGL command(s) ignored: 0' ||
     ! echo "$report" | grep -q 'Unexpected event(s): *0'; then
    echo "--- $p: hp2xx did not read everything:"; echo "$report" | grep -i 'ignored\|unexpected'
    failed=1
  fi
  [ -s out.eps ] || { echo "--- $p: hp2xx wrote nothing"; failed=1; }
done
exit $failed
