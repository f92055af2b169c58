# Sourced by the terminal tests: panes of tmux, each on a server of its own in a scratch
# directory, and what a user sees in them. The caller sets program (the orvex program) first.
work=$(mktemp -d)
runs=0
socket=
cleanup() {
  for s in "$work"/tmux.*; do [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

start_pane() {  # start_pane COMMAND: the command in a fresh 80x24 pane
  runs=$((runs + 1))
  socket=$work/tmux.$runs
  tmux -S "$socket" new-session -d -x 80 -y 24 -c "$work" "$1"
}
# orvex in a fresh pane; the pane shows the program's exit status once it ends, then waits to be
# read.
start() {  # start ARGUMENTS...
  start_pane "env -u ORVEX HOME='$work' TERM=xterm '$program' $*; echo \"exit status \$?\"; sleep 60"
}

screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }
# The pane with everything that scrolled out of it.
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
