#!/usr/bin/env bash
# Runs one kernel-server case through the scripted front end kslink and compares what it shows.
#   run_case.sh BIN_DIR KSLINK CASE_DIR
# A case directory holds:
#   script         the kslink script (see tests/tools/kslink/kslink.cpp)
#   options        kslink's options before the script (default: none)
#   expected.out   what kslink shows: every message of the server, its exit status, unread bytes
#   expected.err   the server's standard error (default: empty)
# kserver is found through PATH in BIN_DIR, with HOME set to the scratch directory the case runs
# in and ORVEX to "tree", a link there to the installation above BIN_DIR: the library path the
# kernel announces reads the same in every build.
set -u
runner_dir=$(cd "$(dirname "$0")" && pwd)
bin_dir=$1
kslink=$2
case_dir=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 2

options=()
[ -f options ] && read -r -a options <options
ln -s "$(cd "$bin_dir/.." && pwd)" tree
ORVEX=tree PATH="$bin_dir:$PATH" HOME="$work" \
  "$kslink" "${options[@]}" script >actual.out 2>actual.err
actual_status=$?

source "$runner_dir/../compare_case.sh"
