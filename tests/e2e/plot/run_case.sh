#!/usr/bin/env bash
# Sends one described plot to a driver program and compares what comes back, byte for byte.
#   run_case.sh BIN_DIR PLOTGEN CASE_DIR
# A case directory holds:
#   plot              the plot, in the description language of plotgen
#   driver            the driver program (default: oplotchar)
#   args              its arguments (default: 3, so that the picture goes to descriptor 3)
#   expected.picture  the bytes written to descriptor 3 (default: none)
#   expected.reply    the reply on standard output, as "od -An -c" prints it (default: none)
#   expected.err      standard error (default: empty)
#   status            the exit status (default: 0)
# The driver runs with ORVEX set to the installation tree above BIN_DIR. A complete PostScript
# picture is also checked with Ghostscript.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin_dir=$1
plotgen=$2
case_dir=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

"$plotgen" "$case_dir/plot" >input.bin || { echo "plotgen failed"; exit 1; }
driver=oplotchar
[ -f "$case_dir/driver" ] && driver=$(cat "$case_dir/driver")
args=3
[ -f "$case_dir/args" ] && args=$(cat "$case_dir/args")
export ORVEX="$(cd "$bin_dir/.." && pwd)"
# oplottek waits for the user at its controlling terminal: in a session of its own it has none.
run_driver=()
[ "$driver" = oplottek ] && run_driver=(setsid -w)
# shellcheck disable=SC2086
"${run_driver[@]}" "$bin_dir/$driver" $args <input.bin >reply.bin 2>actual.err 3>actual.picture
actual_status=$?
od -An -c reply.bin >actual.reply

failed=0
compare() {  # compare EXPECTED ACTUAL LABEL
  if ! cmp -s "$1" "$2"; then
    echo "--- $3 differs (expected, then actual):"
    diff "$1" "$2" | head -60
    failed=1
  fi
}
expect() {  # expect NAME: the case's expected file, or an empty one
  if [ -f "$case_dir/$1" ]; then cp "$case_dir/$1" "$1"; else : >"$1"; fi
}

expect expected.picture
expect expected.reply
expect expected.err
compare expected.picture actual.picture "picture"
compare expected.reply actual.reply "reply"
compare expected.err actual.err "standard error"
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
if [ "$actual_status" != "$expected_status" ]; then
  echo "--- exit status $actual_status, expected $expected_status"
  failed=1
fi
if head -c 4 actual.picture | grep -q '^%!PS' && grep -aq '^%%EOF' actual.picture; then
  bash "$here/check_postscript.sh" actual.picture || failed=1
fi
exit $failed
