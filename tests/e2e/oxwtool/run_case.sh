#!/usr/bin/env bash
# Runs one oxwtool case and compares standard output, standard error, exit status and files.
#   run_case.sh TOOLS_DIR CASE_DIR
# A case directory holds:
#   cmd            the command line, run by bash in a scratch copy of the case directory with
#                  TOOLS_DIR first on PATH and the umask 022
#   expected.out   expected standard output (default: empty)
#   expected.err   expected standard error (default: empty)
#   status         expected exit status (default: 0)
#   expected.file.NAME   expected contents of the file NAME after the run
# and the worksheets, scripts and answers the command names.
set -u
runner_dir=$(cd "$(dirname "$0")" && pwd)
tools_dir=$1
case_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 2

umask 022
# Checkers that several cases share live beside this runner.
OXW_CASE_SCRIPTS=$runner_dir PATH="$tools_dir:$PATH" bash ./cmd </dev/null >actual.out 2>actual.err
actual_status=$?

source "$runner_dir/../compare_case.sh"
