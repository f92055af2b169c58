#!/usr/bin/env bash
# The GUI kit's dialogs under Xvfb through kit_demo: a table-built dialog, a modeless dialog,
# message boxes (the kit's and the worksheet's) and file dialogs, filled and confirmed with
# xdotool. The demo prints every answer on standard output; the boxes and titles are traced on
# standard error (ORVEX_TEST_TRACE).
#   kit_dialogs.sh KIT_DEMO SECTION
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
section=$2

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xwininfo xprop
export ORVEX_TEST_TRACE=1
harness_log=err

# main_key KEY: presses a key in the main window once it has the focus back.
main_key() {
  local focused
  for _ in $(seq 400); do
    focused=$(($(grep -c '^focus main$' out) - $(grep -c '^unfocus main$' out)))
    [ "$focused" -gt 0 ] && break
    sleep 0.05
  done
  [ "$focused" -gt 0 ] || fail "the main window did not get the focus back"
  bounded xdotool key "$1"
}

# wait_focus TITLE: waits until the top-level window of that title has the keyboard focus.
wait_focus() {
  local window
  window=$(visible_window --name "^$1\$")
  [ -n "$window" ] || fail "no window \"$1\" appeared"
  for _ in $(seq 200); do
    [ "$(bounded xdotool getwindowfocus)" = "$window" ] && return 0
    sleep 0.05
  done
  fail "the window \"$1\" did not take the focus"
}

keys() { bounded xdotool key --delay 60 "$@"; }

# open_dialog: the table-built dialog, with the name field focused.
open_dialog() {
  local before
  before=$(grep -c '^dialog shown$' out)
  main_key e
  wait_line out "dialog shown" $((before + 1))
  wait_focus "Demo Dialog"
  wait_line out "focus 1" $((before + 1))
}

server 800x600x24
export KIT_DEMO_DIRECTORY=$work/scratch  # where the file dialogs open
mkdir scratch
"$demo" >out 2>err &
pids+=($!)
wait_line out "focus main"

case "$section" in
  boxes)  # questions answered by keys, the trace line before each box waits
    main_key q
    wait_line err 'box query: Save the worksheet?\nIt has changed.'
    wait_focus Question
    keys Return  # Yes is the default
    wait_line out "answer 2"
    main_key w
    wait_line err 'box query: Close the window?\nYour changes are kept.'
    wait_focus Question
    keys Escape
    wait_line out "answer 0"
    main_key u
    wait_line err "box info: The search reached the end."
    wait_focus Information
    keys Return
    wait_line out "info closed"
    grep -qx 'title: Question' err || fail "the question box's title was not set"
    ;;
  yes_no_escape)  # Escape in a Yes/No box answers No; the shell's WM_NAME is its title
    main_key q
    wait_focus Question
    box=$(visible_window --name '^Question$')
    bounded xprop -id "$box" WM_NAME | grep -qx 'WM_NAME(STRING) = "Question"' ||
      fail "WM_NAME: $(xprop -id "$box" WM_NAME)"
    keys Escape
    wait_line out "answer 3"
    ;;
  worksheet_boxes)  # the worksheet's boxes are the kit's while the loop runs: nothing on stderr
    main_key g
    wait_line err "box error: Orvex Error.  This command could not be completed."
    wait_focus Error
    keys Return
    wait_line out "error closed"
    main_key r
    wait_line err "box query: Update this worksheet?"
    wait_focus Question
    keys Return
    wait_line out "query 2 yes 2"
    grep -v -e '^box ' -e '^title: ' err | grep -q 'Orvex Error\|Update this' &&
      fail "a box's text went to standard error"
    ;;
  edit)  # a filled field comes back on OK; Cancel and Escape give nothing; Apply answers its id
    open_dialog
    bounded xdotool type --delay 40 "hello world, too long"
    wait_line out "modified hello world"
    keys Return  # the default button, from inside the field
    wait_line out "dialog 1"
    wait_line out "edit hello world,"  # cut at the field's maximum of 12
    open_dialog
    bounded xdotool type --delay 40 "gone"
    wait_line out "modified gone"
    keys Escape
    wait_line out "dialog 0"
    [ "$(grep -c '^edit ' out)" = 1 ] || fail "a cancelled dialog answered its text"
    open_dialog
    keys alt+a  # the mnemonic of Apply
    wait_line out "dialog 7"
    ;;
  lists)  # keys select in the list once per change, the program's selection not at all; combo
    open_dialog
    keys Tab
    wait_line out "focus 3"
    grep -q '^select ' out && fail "the program's selection notified: $(grep '^select ' out)"
    keys Down
    wait_line out "select 2 charlie"
    keys Down
    wait_line out "select 3 delta"
    keys Tab
    wait_line out "focus 5"
    keys Down Down  # sorted: Blue, Green, Red
    wait_line out "combo select Green"
    # The drop-down list opens under the field: its third entry, Red, is 48 pixels below it.
    shown=$(viewable_windows | wc -l)
    bounded xdotool mousemove 318 86 click 1
    for _ in $(seq 100); do [ "$(viewable_windows | wc -l)" -gt "$shown" ] && break; sleep 0.05; done
    bounded xdotool mousemove 185 134 click 1
    wait_line out "combo select Red"
    keys Return
    wait_line out "dialog 1"
    [ "$(grep -c '^select ' out)" = 2 ] || fail "selections: $(grep '^select ' out | tr '\n' '|')"
    [ "$(grep -c '^combo select ' out)" = 3 ] || fail "choices: $(grep '^combo select' out | tr '\n' '|')"
    wait_line out "list 3"
    wait_line out "combo Red"
    ;;
  tab_order)  # Tab follows the table, Shift+Tab goes back; check and radio by keys
    open_dialog
    expected="focus 1"
    for index in 3 5 7 8 9 11 12 13; do
      keys Tab
      wait_line out "focus $index"
      expected+=$'\n'"focus $index"
    done
    [ "$(grep '^focus [0-9]' out)" = "$expected" ] ||
      fail "focus order: $(grep '^focus [0-9]' out | tr '\n' '|')"
    keys shift+Tab shift+Tab shift+Tab  # back to the second radio button
    wait_line out "focus 9" 2
    keys space shift+Tab shift+Tab space  # Right, then the check box
    wait_line out "focus 7" 2
    keys Escape
    wait_line out "dialog 0"
    open_dialog
    keys Tab Tab Tab
    wait_line out "focus 7"
    keys space Tab Tab space Return
    wait_line out "check 1 radio 0 1"
    ;;
  scroll)  # a dragged scroll bar reports each move and its end; an arrow steps one line
    open_dialog
    bounded xdotool mousemove 40 230 mousedown 1
    bounded xdotool mousemove 120 230
    bounded xdotool mousemove 200 230 mouseup 1
    for _ in $(seq 200); do grep -q '^end scroll ' out && break; sleep 0.05; done
    end=$(sed -n 's/^end scroll //p' out | head -1)
    [ -n "$end" ] && [ "$end" -gt 10000 ] && [ "$end" -lt 25000 ] || fail "drag ended at ${end:-nothing}"
    [ "$(grep -c '^scroll ' out)" -ge 2 ] || fail "no moves while dragging: $(grep scroll out)"
    last=$(grep '^scroll ' out | tail -1 | cut -d' ' -f2)
    [ "$last" = "$end" ] || fail "the last move $last is not where the drag ended, $end"
    bounded xdotool mousemove 380 230 click 1
    wait_line out "scroll $((end + 100)) 100"
    wait_line out "end scroll $((end + 100))"
    ;;
  modeless)  # a modeless dialog is made once and shown again with its text
    main_key n
    wait_line out "modeless 1 "
    wait_focus Find
    bounded xdotool type --delay 40 "x^2"
    keys Return
    wait_line out "search x^2"
    keys Tab Escape  # left with the focus on a button
    main_key n
    wait_line out "modeless 1 x^2"
    wait_focus Find
    bounded xdotool type --delay 40 "y"  # into the field again, which asked for the focus
    keys Return
    wait_line out "search x^2y"
    ;;
  file_save)  # the save dialog returns the typed name in its folder, with the extension added
    touch scratch/a.html
    main_key v
    wait_focus "Save As"
    bounded xdotool type --delay 40 "notes"  # over the proposed name, which is selected
    keys Return
    wait_line out "file $work/scratch/notes.html"
    main_key v
    wait_focus "Save As"
    keys Escape
    wait_line out "file none"
    ;;
  file_filter)  # the filter hides other files; another filter shows them; folders open
    mkdir scratch/sub && touch scratch/a.html scratch/b.htm scratch/c.txt scratch/sub/d.htm
    main_key o
    wait_focus Open
    keys Tab Down Down Down Return  # the files list: a.html, b.htm and no more
    wait_line out "file $work/scratch/b.htm"
    main_key o
    wait_focus Open
    keys Tab Tab Tab Down  # the filter: All Files
    keys shift+Tab shift+Tab Down Down Down Return
    wait_line out "file $work/scratch/c.txt"
    main_key o
    wait_focus Open
    bounded xdotool type --delay 40 "sub"
    keys Return  # a folder's name opens the folder
    bounded xdotool type --delay 40 "d.htm"
    keys Return
    wait_line out "file $work/scratch/sub/d.htm"
    ;;
  *)
    fail "unknown section"
    ;;
esac
exit 0
