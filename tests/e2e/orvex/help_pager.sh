#!/usr/bin/env bash
# A help page longer than the terminal stops at the pager's prompt, shown in reverse video, and
# goes on or ends by the key typed there (a tmux pane of 80x24).
#   help_pager.sh ORVEX_PROGRAM
set -u
program=$1
source "$(dirname "$0")/tmux_pane.sh"
# The pager's prompt is in reverse video: the pane is read with its attributes.
screen() { tmux -S "$socket" capture-pane -p -e 2>/dev/null; }

# A topic of 40 lines in a help directory of the test's own, which the start-up file adds to the
# library path and so to the help path.
mkdir "$work/h"
lines=$(for i in $(seq 40); do printf '"line %d", ' "$i"; done)
echo "INTERFACE_HELP(insert, helpfile=\"$work/h\", topic=long, text=TEXT(${lines%, }));" |
  env -u ORVEX HOME="$work" "$program" -t -s >/dev/null || exit 1
echo "libname := libname, \"$work/h\":" >"$work/.orvexinit"

start
wait_for '^> ?$'
tmux -S "$socket" send-keys -l '?long'
tmux -S "$socket" send-keys Enter
wait_for $'\e\\[7m-- More: long --'
if screen | grep -q 'line 23'; then
  echo "--- the page went past the screen before a key was typed:"
  screen | cat -v
  exit 1
fi
# A blank shows the next screen; q ends the page and the prompt comes back.
tmux -S "$socket" send-keys ' '
tmux -S "$socket" send-keys Enter
wait_for '^line 40$'
tmux -S "$socket" send-keys -l 'quit'
tmux -S "$socket" send-keys Enter
wait_for '^exit status 0$'
exit 0
