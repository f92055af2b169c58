#!/usr/bin/env bash
# Drives orvex at a real terminal (a tmux pane): the prompt appears, a statement is typed, its
# result is shown, an interrupt stops a long loop, and quit ends the program with status 0; with
# -F the end of a script hands the input over to the terminal.
#   interactive.sh ORVEX_PROGRAM
set -u
program=$1
source "$(dirname "$0")/tmux_pane.sh"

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
# The line editor echoes an entered line into the file after a newline of its own.
expected=$(printf '\n> 2+3;\n5\n\n\n> writeto(terminal);')
actual=$(sed 's/^ *//; s/ *$//' "$work/out.txt")
if [ "$actual" != "$expected" ]; then
  echo "--- the redirected transcript is:"
  cat -A "$work/out.txt"
  exit 1
fi
type_line 'quit'
wait_for '^exit status 0$'

# A procedure and a table at the terminal's width of 79: the lines of one display follow each
# other, without a blank line between them.
start
wait_for '^> ?$'
type_line 'p := proc(x) local t; t := x^2; t+1 end;'
wait_for '^end$'
type_line 'T := table([a = 1]);'
wait_for '^ *\]\)$'
type_line 'quit'
wait_for '^exit status 0$'
expected=$(cat <<'SCREEN'
> p := proc(x) local t; t := x^2; t+1 end;
p := proc(x)
local t;
    t := x^2;
    t + 1
end

> T := table([a = 1]);
T := table([
    a = 1
    ])

> quit
SCREEN
)
actual=$(screen | sed 's/ *$//' | sed -n '/^> p := /,/^> quit/p')
if [ "$actual" != "$expected" ]; then
  echo "--- the procedure and table displays are:"
  screen | cat -A
  exit 1
fi

# With -F the end of a script continues at the terminal.
echo 'a:=41:' >"$work/script"
start -F '<script'
wait_for '^> a:=41:$'
type_line 'a+1;'
wait_for '^ *42 *$'
type_line 'quit'
wait_for '^exit status 0$'
exit 0
