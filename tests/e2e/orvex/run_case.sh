#!/usr/bin/env bash
# Runs one orvex case and compares standard output, standard error, exit status and any files.
#   run_case.sh BIN_DIR CASE_DIR
# A case directory holds:
#   cmd            the command line, run by bash in a scratch copy of the case directory, with
#                  BIN_DIR first on PATH, HOME set to that scratch directory and ORVEX unset (the
#                  program finds its installation from its own place)
#   stdin          standard input (default: empty)
#   expected.out   expected standard output (default: empty)
#   expected.err   expected standard error (default: empty)
#   status         expected exit status (default: 0)
#   expected.file.NAME   expected contents of the file NAME after the run
# ORVEX_TEST_TOOLS names the runner's tools/ directory (the fake plot driver oplotdump), for a
# cmd that puts one of them first on PATH.
# Status lines carry memory and time figures that change from run to run: in both outputs each
# "bytes used=N, alloc=M, time=T" line is compared as "bytes used=#, alloc=#, time=#".
set -u
runner_dir=$(cd "$(dirname "$0")" && pwd)
bin_dir=$1
case_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 2

input=/dev/null
[ -f stdin ] && input=stdin
env -u ORVEX PATH="$bin_dir:$PATH" HOME="$work" TERM=dumb ORVEX_TEST_TOOLS="$runner_dir/tools" bash ./cmd <"$input" >actual.out 2>actual.err
actual_status=$?

status_line='s/^bytes used=[0-9]\+, alloc=[0-9]\+, time=[0-9]\+\.[0-9][0-9]$/bytes used=#, alloc=#, time=#/'
sed -i "$status_line" actual.out actual.err

# A 2-D transcript (orvex at its own terminal settings, not test mode nor the LaTeX filter) never
# shows a line wider than the screen: 79 columns, or the widest screenwidth the input sets.
# Echoed input lines are the user's own and may be longer.
if grep -Eq '^(exec )?orvex( -q)?( |$)' cmd && ! grep -Eq 'orvex .*-[tl]' cmd; then
  width=79
  for w in $(grep -o 'screenwidth *[=,] *[0-9]\+' "$input" 2>/dev/null | grep -o '[0-9]\+$'); do
    [ "$w" -gt "$width" ] && width=$w
  done
  wide=$(grep -v '^> ' actual.out | awk -v w="$width" 'length($0) > w { print NR": "length($0)" columns" }')
  if [ -n "$wide" ]; then
    echo "--- lines wider than the screen width $width:"
    echo "$wide" | head -5
    screen_failed=1
  fi
fi

source "$runner_dir/../compare_case.sh"
