#!/usr/bin/env bash
# Runs one srcupdate case and compares standard output, standard error, exit status and any files.
#   run_case.sh BIN_DIR CASE_DIR
# A case directory holds:
#   cmd            the command line, run by bash in a scratch copy of the case directory with
#                  BIN_DIR first on PATH
#   stdin          standard input (default: empty)
#   expected.out   expected standard output (default: empty)
#   expected.err   expected standard error (default: empty)
#   status         expected exit status (default: 0)
#   expected.file.NAME   expected contents of the file NAME after the run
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
PATH="$bin_dir:$PATH" bash ./cmd <"$input" >actual.out 2>actual.err
actual_status=$?

source "$runner_dir/../compare_case.sh"
