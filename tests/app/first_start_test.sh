#!/bin/sh
# A user's first start of the desktop program: the real `quellwatch`, copied
# into a fresh read-only program folder, with a fresh home and configuration
# folder and no update site, on a private X display (Xvfb) with a window
# manager (openbox). Checks that one window opens and nothing else (no
# message box), that un-maximising gives a window smaller than the screen
# with its title bar on screen, that closing it through the window manager
# ends the program and remembers the place, that a second start comes back
# there, that Help > Check For Updates says so in a box of its own, and that
# nothing was written into the program folder. Exit 77 (skipped) with a
# message when a tool is missing.
set -u
program=$1
for tool in Xvfb openbox wmctrl xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "first start test skipped: $tool is not installed (scripts/setup-deps installs it)"
    exit 77
  fi
done

screen_width=1280
screen_height=1024
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "first start test failed: $*"
  for log in "$work"/*.err; do
    [ -s "$log" ] || continue
    echo "--- $log"
    cat "$log"
  done
  exit 1
}

# Runs the command until it succeeds, every tenth of a second; false once
# $1 seconds have passed.
poll() {
  tenths=$(($1 * 10))
  shift
  until "$@"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The windows the window manager manages for process $1, one id a line.
windows_of() {
  wmctrl -l -p | awk -v pid="$1" '$3 == pid { print $1 }'
}
window_count() {
  windows_of "$1" | wc -l
}
has_windows() {
  [ "$(window_count "$1")" -ge "$2" ]
}
has_exactly() {
  [ "$(window_count "$1")" -eq "$2" ]
}
# True when process $1 shows more than $2 windows, managed or not (a menu
# is not managed).
shows_more_than() {
  [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -gt "$2" ]
}

# "x y width height" of the window's frame (its inside plus the manager's
# border and title bar), in screen coordinates.
frame_of() {
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
  [ -n "$extents" ] || extents="0 0 0 0"
  xwininfo -id "$1" | awk -v extents="$extents" '
    /Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END {
      split(extents, e, " ")  # left right top bottom
      print x - e[1], y - e[3], w + e[1] + e[2], h + e[3] + e[4]
    }'
}
# "x y width height" of the inside of the window.
inside_of() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}
is_maximized() {
  xprop -id "$1" _NET_WM_STATE | grep -q MAXIMIZED
}
not_maximized() {
  ! is_maximized "$1"
}
# True when the window's inside did not move for a fifth of a second (the
# window manager has finished placing it).
settled() {
  before=$(inside_of "$1")
  sleep 0.2
  [ "$before" = "$(inside_of "$1")" ]
}
process_gone() {
  ! kill -0 "$1" 2>/dev/null
}
# True when the numbers $1 and $2 differ by at most $3.
near() {
  difference=$(($1 - $2))
  [ "${difference#-}" -le "$3" ]
}

# Starts the program in the background; its output goes to $work/$1.out and
# $work/$1.err. Waits for its main window: exactly one, and no other for a
# moment after (a message box at start would be a second).
start_program() {
  env -u QUELLWATCH_SITE HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    "$work/program/quellwatch" >"$work/$1.out" 2>"$work/$1.err" &
  program_pid=$!
  poll 10 has_windows "$program_pid" 1 ||
    fail "$1: no window of the program appeared within 10 s"
  if poll 2 shows_more_than "$program_pid" 1; then
    wmctrl -l -p
    fail "$1: more than one window opened at start (a message box?)"
  fi
  window=$(windows_of "$program_pid")
  poll 5 settled "$window" || fail "$1: the window does not stay in place"
}

# Closes the window through the window manager; the program must end with
# code 0.
close_program() {
  wmctrl -i -c "$window"
  poll 10 process_gone "$program_pid" ||
    fail "$1: the program did not end within 10 s of closing its window"
  wait "$program_pid"
  code=$?
  program_pid=
  [ "$code" -eq 0 ] || fail "$1: the program ended with code $code"
}

# Its standard error must not tell of a failure.
check_errors() {
  if grep -Eiq 'fail|error|cannot|can.t|warning|critical|fatal|abort' \
    "$work/$1.err"; then
    fail "$1: the program's standard error tells of a problem"
  fi
}

# A fresh program folder, read-only, and fresh home and configuration
# folders.
mkdir "$work/program" "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$program" "$work/program/quellwatch" || fail "cannot copy $program"
chmod a-w "$work/program"
listing() {
  (cd "$work/program" && find . -exec stat -c '%n %s %Y %a' {} + | sort)
}
listing >"$work/program.before"

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" \
  -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n 1 "$work/display")
if [ -z "$display" ]; then
  cat "$work/xvfb.log"
  fail "Xvfb did not start"
fi
export DISPLAY=":$display"

HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
poll 10 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

# First start: the window maximised, nothing else.
start_program first
is_maximized "$window" || fail "first: the first start is not maximised"
check_errors first

# Un-maximised: 80% of the screen, centred, title bar on screen.
wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
poll 5 not_maximized "$window" || fail "first: the window stays maximised"
poll 5 settled "$window" || fail "first: the window does not stay in place"
set -- $(frame_of "$window")
echo "un-maximised frame: x=$1 y=$2 width=$3 height=$4"
[ "$1" -ge 0 ] && [ "$2" -ge 0 ] &&
  [ $(($1 + $3)) -le "$screen_width" ] &&
  [ $(($2 + $4)) -le "$screen_height" ] ||
  fail "first: the un-maximised window is not inside the screen (its title bar may be off it)"
[ "$3" -lt "$screen_width" ] && [ "$4" -lt "$screen_height" ] ||
  fail "first: the un-maximised window is not smaller than the screen"
normal=$(inside_of "$window")
set -- $normal
near "$3" $((screen_width * 4 / 5)) 4 && near "$4" $((screen_height * 4 / 5)) 4 ||
  fail "first: the un-maximised window is $3x$4, not 80% of the screen"
near $(($1 + $3 / 2)) $((screen_width / 2)) 4 &&
  near $(($2 + $4 / 2)) $((screen_height / 2)) 4 ||
  fail "first: the un-maximised window is not centred ($normal)"

close_program first
check_errors first
[ -f "$work/config/quellwatch/window.ini" ] ||
  fail "first: the window's state was not remembered in window.ini"

# Second start: back where the first one was left, not maximised.
start_program second
not_maximized "$window" || fail "second: the window is maximised again"
set -- $normal
set -- "$@" $(inside_of "$window")
near "$1" "$5" 3 && near "$2" "$6" 3 && near "$3" "$7" 3 && near "$4" "$8" 3 ||
  fail "second: the window came back at $5 $6 $7 $8, not at $normal"

# Help > Check For Updates with the keyboard: without a site it says so in
# a box of its own, over the main window.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
shown=$(xdotool search --onlyvisible --pid "$program_pid" | wc -l)
xdotool key --clearmodifiers alt+h
poll 5 shows_more_than "$program_pid" "$shown" ||
  fail "second: Alt+H opened no menu"
xdotool key c
poll 5 has_windows "$program_pid" 2 ||
  fail "second: Help > Check For Updates opened no box"
box=$(windows_of "$program_pid" | grep -v "^$window\$")
[ "$(xdotool getwindowname "$box")" = "Quellwatch" ] ||
  fail "second: the box is titled \"$(xdotool getwindowname "$box")\""
xprop -id "$box" WM_TRANSIENT_FOR | grep -q "$(printf '%#x' "$window")" ||
  fail "second: the box does not belong to the main window"
wmctrl -i -c "$box"
poll 5 has_exactly "$program_pid" 1 ||
  fail "second: the box did not close"
grep -iq 'upgrade failed' "$work/second.err" "$work/second.out" &&
  fail "second: the update check failed"

close_program second
check_errors second

listing >"$work/program.after"
if ! cmp -s "$work/program.before" "$work/program.after"; then
  diff "$work/program.before" "$work/program.after"
  fail "something was written into the program folder"
fi
echo "first start test passed"
exit 0
