#!/usr/bin/env bash
# Drives orvex at a real terminal (a tmux pane): the prompt appears, a statement is typed, its
# result is shown, an interrupt stops a long loop, and quit ends the program with status 0; with
# -F the end of a script hands the input over to the terminal.
#   interactive.sh ORVEX_PROGRAM
set -u
program=$1
work=$(mktemp -d)
runs=0
socket=
cleanup() {
  for s in "$work"/tmux.*; do [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The pane shows the program's exit status once it ends, then waits to be read.
start() {  # start ARGUMENTS...: orvex in a fresh pane, on a tmux server of its own
  runs=$((runs + 1))
  socket=$work/tmux.$runs
  tmux -S "$socket" new-session -d -x 80 -y 24 -c "$work" \
    "env -u ORVEX HOME='$work' TERM=xterm '$program' $*; echo \"exit status \$?\"; sleep 60"
}

screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }
# The pane with everything that scrolled out of it (a long loop shows status lines).
history() { tmux -S "$socket" capture-pane -p -S - 2>/dev/null; }
wait_for() {  # wait_for EXTENDED_REGEX: up to 20 s for the pane to show it
  for _ in $(seq 200); do
    screen | grep -Eq "$1" && return 0
    sleep 0.1
  done
  echo "--- the terminal never showed /$1/; it shows:"
  screen
  exit 1
}

type_line() {  # the text literally, then Enter; tmux takes a final ';' for its own separator
  local text=$1
  [[ $text == *';' ]] && text="${text%;}\\;"
  tmux -S "$socket" send-keys -l "$text"
  tmux -S "$socket" send-keys Enter
}

start
wait_for '^> ?$'
type_line '12345*3;'
wait_for '^> 12345\*3;$'
wait_for '^ *37035 *$'
wait_for '^> ?$'
# An interrupt stops a long loop; the session goes on.
type_line 'for i to 1000000000 do od:'
# Until the loop runs an interrupt is dropped with the statement's reading: keep sending.
for _ in $(seq 200); do
  sleep 0.1
  screen | grep -q 'Interrupted$' && break
  tmux -S "$socket" send-keys C-c
done
wait_for 'Interrupted$'
type_line '7-2;'
wait_for '^ *5 *$'
# An interrupt typed while a statement is read is dropped before the statement runs.
tmux -S "$socket" send-keys C-c
sleep 0.3
type_line '6*7;'
wait_for '^ *42 *$'
if [ "$(screen | grep -c 'Interrupted')" != 1 ]; then
  echo "--- an interrupt at the prompt interrupted the next statement:"
  screen
  exit 1
fi
type_line 'quit'
wait_for '^exit status 0$'
# Typed input is shown once: the terminal echoes it, the program does not echo it again.
count=$(history | grep -c '^> 12345\*3;$')
if [ "$count" != 1 ]; then
  echo "--- the statement appears $count times:"
  screen
  exit 1
fi

start
wait_for '^> ?$'
# A line the program reads from the keyboard; then output redirected to a file, where the typed
# statements appear with their prompts, each on a line of its own.
type_line 's := readline(terminal);'
type_line 'typed at the keyboard'
wait_for '^ *s := "typed at the keyboard" *$'
type_line 'writeto("out.txt");'
type_line '2+3;'
type_line 'writeto(terminal);'
# The terminal echoes typing at once: a result on the screen shows the redirection has ended.
type_line '1+6;'
wait_for '^ *7 *$'
expected=$(printf '> 2+3;\n5\n\n> writeto(terminal);')
actual=$(sed 's/^ *//; s/ *$//' "$work/out.txt")
if [ "$actual" != "$expected" ]; then
  echo "--- the redirected transcript is:"
  cat -A "$work/out.txt"
  exit 1
fi
type_line 'quit'
wait_for '^exit status 0$'

# With -F the end of a script continues at the terminal.
echo 'a:=41:' >"$work/script"
start -F '<script'
wait_for '^> a:=41:$'
type_line 'a+1;'
wait_for '^ *42 *$'
type_line 'quit'
wait_for '^exit status 0$'
exit 0
