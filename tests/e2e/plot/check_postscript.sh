#!/usr/bin/env bash
# Checks a PostScript plot file the way a user's viewer reads it: Ghostscript renders it without
# an error, as one page, and draws nothing outside the bounding box of the trailer (within a
# point).
#   check_postscript.sh FILE
set -u
file=$1
if ! command -v gs >/dev/null; then
  echo "--- Ghostscript (gs) is not installed"
  exit 1
fi
trailer=$(grep -a '^%%BoundingBox: [-0-9]' "$file" | tail -1)
if [ -z "$trailer" ]; then
  echo "--- no bounding box in the trailer"
  exit 1
fi
if ! out=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$file" 2>&1); then
  echo "--- Ghostscript failed:"
  echo "$out" | head -20
  exit 1
fi
drawn=$(echo "$out" | grep '^%%HiResBoundingBox:')
others=$(echo "$out" | grep -v '^%%BoundingBox:\|^%%HiResBoundingBox:')
if [ -n "$others" ]; then
  echo "--- Ghostscript complained:"
  echo "$others" | head -20
  exit 1
fi
if [ "$(echo "$drawn" | grep -c .)" != 1 ]; then
  echo "--- not one page: $drawn"
  exit 1
fi
# shellcheck disable=SC2086
set -- ${trailer#%%BoundingBox: } ${drawn#%%HiResBoundingBox: }
awk -v llx="$1" -v lly="$2" -v urx="$3" -v ury="$4" -v x1="$5" -v y1="$6" -v x2="$7" -v y2="$8" '
  BEGIN {
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) exit 0  # nothing drawn
    if (x1 < llx - 1 || y1 < lly - 1 || x2 > urx + 1 || y2 > ury + 1) {
      printf "--- drawn %s %s %s %s lies outside the trailer box %s %s %s %s\n",
             x1, y1, x2, y2, llx, lly, urx, ury
      exit 1
    }
  }'
