#!/usr/bin/env bash
# Drives orvex's line editor at a real terminal (a tmux pane, TERM=xterm): control keys, the
# command state, history recall, Ctrl-D, completion, a line longer than the screen, keys typed
# ahead while a statement runs, and Ctrl-Z with fg.
#   line_editor.sh ORVEX_PROGRAM
set -u
program=$1
source "$(dirname "$0")/tmux_pane.sh"
printf 'plot\nplot3d\nprint\n' >"$work/.orvexcmds"

keys() { tmux -S "$socket" send-keys "$@"; sleep 0.2; }
text() {  # the text literally; tmux takes a final ';' for its own separator
  local t=$1
  [[ $t == *';' ]] && t="${t%;}\\;"
  tmux -S "$socket" send-keys -l "$t"
  sleep 0.2
}

start
wait_for '^> ?$'
# Typing, and Ctrl-A to insert at the start.
text '+3;'
keys C-a
text '2'
wait_for '^> 2\+3;$'
keys Enter
wait_for '^ *5 *$'
# Ctrl-P recalls the line with the cursor at its start, in insert state.
keys C-p
wait_for '^> 2\+3;$'
text '1'
keys Enter
wait_for '^ *15 *$'
# So does the up-arrow key.
keys Up
wait_for '^> 12\+3;$'
text '2'
keys Enter
wait_for '^ *215 *$'
# The command state: 3x deletes three characters.
text 'zzz8+1;'
keys Escape
text '03x'
wait_for '^> 8\+1;$'
keys Enter
wait_for '^ *9 *$'
# f; and l put the cursor after the semicolon, d$ deletes to the end.
text '6*7;junk'
keys Escape
text '0f;ld$'
wait_for '^> 6\*7;$'
keys Enter
wait_for '^ *42 *$'
# 2fa moves to the second a, r replaces it.
text '1+a+a+9;'
keys Escape
text '02far7'
wait_for '^> 1\+a\+7\+9;$'
keys Enter
wait_for '^ *17 \+ a *$'
# Ctrl-D deletes once the line had text; on an empty new line it quits.
text 'abc'
keys C-a C-d
wait_for '^> bc$'
keys C-g C-d
text '1+1;'
keys Enter
wait_for '^ *2 *$'
keys C-d
wait_for '^exit status 0$'

# Completion from ~/.orvexcmds: "pl" and Ctrl-Space give plot; Ctrl-T lists plot and plot3d.
start
wait_for '^> ?$'
text 'pl'
keys C-Space
wait_for '^> plot$'
keys C-t
wait_for '^plot plot3d$'
wait_for '^----$'
wait_for '^> plot$'
text '(1);'
keys C-a C-k
text '1+6;'
keys Enter
wait_for '^ *7 *$'

# A line longer than the screen scrolls by half the width; its head stays above, ending in a
# backslash; going back to the start prints the separator and shows the start again.
long=$(printf '1+%.0s' $(seq 59))1
text "$long;"
wait_for '\\$'
keys C-a
wait_for '^----$'
wait_for "^> 1\\+1\\+1\\+1\\+"
keys Enter
wait_for '^ *60 *$'

# Keys typed while a statement runs arrive in order at the next line, 3000 of them.
text 'system("sleep 3"):'
keys Enter
typed=
for n in $(seq 10 69); do
  line="h:=h*100+$n:"
  typed+=$(printf '%-49s' "$line")$'\n'
done
tmux -S "$socket" send-keys -l "h:=0:"
tmux -S "$socket" send-keys Enter
printf '%s' "$typed" | while IFS= read -r l; do
  tmux -S "$socket" send-keys -l "$l"
  tmux -S "$socket" send-keys Enter
done
expected=$(seq 10 69 | tr -d '\n')
text "evalb(h=$expected);"
keys Enter
wait_for '^ *true *$'
text 'quit'
keys Enter
wait_for '^exit status 0$'

# Ctrl-Z stops orvex with the terminal in its normal modes; fg brings the line back.
start_pane "env -u ORVEX HOME='$work' TERM=xterm PS1='$ ' bash --norc -i"
wait_for '^\$ ?$'
text "'$program'"
keys Enter
wait_for '^> ?$'
text 'abc'
keys C-z
wait_for 'Stopped'
text 'stty -a | grep -Eo -- "-(icanon|echo) " | wc -l'
keys Enter
wait_for '^0$'
text 'fg'
keys Enter
wait_for '^> abc$'
text '+1;'
keys Enter
wait_for '^ *abc \+ 1 *$'
text 'quit'
keys Enter
wait_for '^\$ ?$'
text 'echo "exit status $?"'
keys Enter
wait_for '^exit status 0$'

# Without a command file of the user's, completion reads the one the installation ships: the
# calling sequences of the built-ins and of the library's procedures.
rm "$work/.orvexcmds"
start
wait_for '^> ?$'
text 'expa'
keys C-Space
wait_for '^> expand\(e1, \.\.\.\)$'
keys C-a C-k
text 'fop'
keys C-Space
wait_for '^> fopen\(name, READ or WRITE, optional TEXT or BINARY\)$'
keys C-a C-k
text 'quit'
keys Enter
wait_for '^exit status 0$'
exit 0
