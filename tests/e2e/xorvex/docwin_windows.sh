#!/usr/bin/env bash
# Document windows in an MDI frame under Xvfb (docwin_demo, driven by ORVEX_APP_EVENT): scroll
# bars as the worksheet's height asks, scrolling to the end (past 32767 pixels too), the close
# questions, and TEXT output in a top-level window of its own.
#   docwin_windows.sh DEMO KSTUB KSERVER SECTION
set -u
here=$(cd "$(dirname "$0")" && pwd)
demo=$1
kstub=$2
kserver=$3
section=$4

source "$here/../xvfb/harness.sh"
need Xvfb xdotool xprop xwd convert python3
harness_log=$work/err
export ORVEX_TEST_TRACE=1

# worksheet FILE N: N paragraphs "Line 1" to "Line N".
worksheet() {
  python3 - "$1" "$2" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
lines = ["Line %d" % (i + 1) for i in range(count)]
paras = "".join('{PARA 0 "" 0 "" {TEXT -1 %d "%s" }}' % (len(t), t) for t in lines)
open(path, "w").write('{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{SECT 0 ' + paras + '}\n')
PY
}

event() {  # event NAME [DATA]: ORVEX_APP_EVENT on the demo's main window
  bounded xprop -id "$main" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT "$1"$'\n'"${2:-}" || fail "xprop failed"
}

start() {  # start ARG...: the demo with its main window found
  "$demo" "$@" >out 2>err &
  pids+=($!)
  main=$(visible_window --name '^Docwin Demo$')
  [ -n "$main" ] || fail "no demo window appeared"
}

state() {  # state: the demo's state lines, after a fresh request
  local before
  before=$(grep -c '^state done$' out)
  event state
  wait_line out "state done" $((before + 1))
  awk -v n=$((before + 1)) '/^state done$/ {seen++; next} seen == n - 1 && /^window /' out
}

# colour IMAGE X,Y...: the colours at the points of a screenshot of the main window.
colour() { python3 "$here/../xvfb/ppm.py" "$@"; }

# The MDI child's canvas in the main window's pixels: the title strip is above it.
canvas_shot() {
  screenshot "$main" "$1"
  cp "$1" "${DOCWIN_SHOTS:-/dev/null}/$section-$(basename "$1" .ppm).ppm" 2>/dev/null || true
}

server 800x600x24
case "$section" in
  bars)  # a short worksheet: no bars; a long one: the vertical bar only
    worksheet short.oxw 3
    worksheet long.oxw 80
    start short.oxw
    wait_line out "painted short.oxw"
    line=$(state)
    case "$line" in *" vertical 0 horizontal 0 corner 0 "*) ;; *) fail "short worksheet: $line" ;; esac
    canvas_shot short.ppm
    # Right of the text, where a vertical bar would be, the canvas is white.
    [ "$(colour short.ppm 414,150)" = ffffff ] || fail "the short worksheet shows something at its right edge"
    kill -9 "${pids[-1]}"
    start long.oxw
    wait_line out "painted long.oxw"
    line=$(state)
    case "$line" in *" vertical 1 horizontal 0 corner 0 origin 0,0 "*) ;; *) fail "long worksheet: $line" ;; esac
    canvas_shot long.ppm
    [ "$(colour long.ppm 414,150)" != ffffff ] || fail "the long worksheet shows no vertical bar"
    [ "$(colour long.ppm 200,316)" = ffffff ] || fail "the long worksheet shows a horizontal bar"
    ;;
  end)  # the last line scrolls to the top, in a worksheet over 32767 pixels high too
    worksheet long.oxw 80
    worksheet huge.oxw 2500
    for name in long huge; do
      start $name.oxw
      wait_line out "painted $name.oxw"
      before=$(grep -c '^state done$' out)
      event end
      wait_line out "state done" $((before + 1))
      line=$(grep '^window ' out | tail -1)
      # window TITLE kind K paragraphs P vertical V horizontal H corner C origin X,Y document WxH view WxH bar P/M
      read -r y height view_height <<<"$(echo "$line" | sed -E 's/.* origin -?[0-9]+,(-?[0-9]+) document [0-9]+x([0-9]+) view [0-9]+x([0-9]+) .*/\1 \2 \3/')"
      [ "$y" -eq $((view_height - height)) ] || fail "$name: the view did not reach the end: $line"
      canvas_shot $name.ppm
      # The last line at the top, nothing below it.
      top=$(colour $name.ppm $(for x in $(seq 5 2 60); do for y in $(seq 24 2 36); do printf '%d,%d ' $x $y; done; done) | sort -u | grep -vc ffffff)
      [ "$top" -gt 0 ] || fail "$name: no text at the top after scrolling to the end"
      rest=$(colour $name.ppm $(for x in $(seq 5 4 60); do for y in $(seq 60 10 300); do printf '%d,%d ' $x $y; done; done) | sort -u | grep -vc ffffff)
      [ "$rest" -eq 0 ] || fail "$name: something below the last line"
      kill -9 "${pids[-1]}"
    done
    ;;
  caret)  # a new caret is hidden until shown; hides nest; extra shows stay at 0; busy only counts;
          # an element inserted at the caret
    worksheet short.oxw 3
    start short.oxw
    wait_line out "painted short.oxw"
    event caret
    wait_line out "caret 1h 0v | 1h 2h 1h 0v 0v | busy 1v 0v 1v 0v"
    # A paragraph inserted at the caret (in "Line 1") goes after that paragraph.
    event insert Inserted
    wait_line out "inserted at 1"
    # Three paragraphs and the document end before, one paragraph more after.
    case "$(state)" in *" paragraphs 5 "*) ;; *) fail "the inserted paragraph is not in the section" ;; esac
    ;;
  questions)  # a modified worksheet with Cancel stays; a modified help page asks nothing
    worksheet short.oxw 3
    start short.oxw
    wait_line out "painted short.oxw"
    event modify
    wait_line out "modified"
    event close
    wait_line err 'box query: The worksheet "short.oxw" has been modified.\nDo you wish to save it before closing?'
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
    wait_focus Question
    bounded xdotool key Escape
    wait_line out "close 0"
    case "$(state)" in *"window short.oxw kind 1 "*) ;; *) fail "the worksheet's window went after Cancel" ;; esac
    event help
    wait_line out "help shown"
    wait_line out "painted demo"
    event close
    wait_line out "close 1"
    [ "$(grep -c '^box ' err)" -eq 1 ] || fail "closing the help page asked: $(grep '^box ' err | tail -1)"
    ;;
  computation)  # closing during a computation: Yes interrupts, the window stays
    worksheet short.oxw 3
    start --kernel "$kserver" short.oxw
    wait_line out "painted short.oxw"
    wait_line out "busy 0"  # the start-up request answered
    event run 'for i to 10^9 do od;'
    wait_line out "busy 1" 2
    event close
    wait_line err 'box query: You are in the middle of a computation.\nDo you wish to interrupt it?'
    visible_window --name '^Question$' >/dev/null
    sleep 0.3
    bounded xdotool key Return  # Yes, the default
    wait_line out "close 0"
    wait_line out "busy 0" 2  # the kernel stopped the loop
    case "$(state)" in *"window short.oxw kind 1 "*) ;; *) fail "the worksheet's window went after the interrupt" ;; esac
    ;;
  text)  # a TEXT request opens a help window "plot" with two paragraphs; STOP closes the frame
    worksheet short.oxw 3
    printf '\nINTERFACE_TEXT("plot", "A text line.", "   ", "Another line.") | stop\n' >script
    KSTUB_SCRIPT=$work/script KSTUB_RECORD=$work/record start --kernel "$kstub" short.oxw
    wait_line out "painted short.oxw"
    event run '1+1;'
    wait_line err "title: plot"
    wait_line out "windows 1 mdi 0"  # the worksheet's frame closed
    line=$(state)
    case "$line" in "window plot kind 2 paragraphs 2 "*) ;; *) fail "the TEXT window: $line" ;; esac
    plot=$(visible_window --name '^plot$')
    [ -n "$plot" ] || fail "no window plot on the screen"
    screenshot "$plot" plot.ppm
    cp plot.ppm "${DOCWIN_SHOTS:-/dev/null}/text-plot.ppm" 2>/dev/null || true
    # Closing the window takes its frame with it.
    event closewindow
    wait_line out "closewindow 1"
    wait_line out "windows 0 mdi 0"
    wait_gone "$plot"
    ;;
  *) fail "no section $section" ;;
esac
echo "$section: ok"
