#!/usr/bin/env bash
# A help page longer than the terminal stops at the pager's prompt, shown in reverse video, and
# goes on or ends by the key typed there (a tmux pane of 80x24).
#   help_pager.sh ORVEX_PROGRAM
set -u
program=$1
work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# A topic of 40 lines in a help directory of the test's own, which the start-up file adds to the
# library path and so to the help path.
mkdir "$work/h"
lines=$(for i in $(seq 40); do printf '"line %d", ' "$i"; done)
echo "INTERFACE_HELP(insert, helpfile=\"$work/h\", topic=long, text=TEXT(${lines%, }));" |
  env -u ORVEX HOME="$work" "$program" -t -s >/dev/null || exit 1
echo "libname := libname, \"$work/h\":" >"$work/.orvexinit"

tmux -S "$socket" new-session -d -x 80 -y 24 -c "$work" \
  "env -u ORVEX HOME='$work' TERM=xterm '$program'; echo \"exit status \$?\"; sleep 60"
screen() { tmux -S "$socket" capture-pane -p -e 2>/dev/null; }
wait_for() {  # wait_for EXTENDED_REGEX: up to 20 s for the pane to show it
  for _ in $(seq 200); do
    screen | grep -Eq "$1" && return 0
    sleep 0.1
  done
  echo "--- the terminal never showed /$1/; it shows:"
  screen | cat -v
  exit 1
}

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
