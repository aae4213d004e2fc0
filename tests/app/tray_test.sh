#!/bin/sh
# Runs the tray test on a private X display with a real tray host: Xvfb and
# trayer (which owns the system tray selection). Exit 77 (skipped) with a
# message when either is missing.
set -u
test_program=$1
for tool in Xvfb trayer; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "tray test skipped: $tool is not installed (scripts/setup-deps installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
trayer_pid=
cleanup() {
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n 1 "$work/display")
if [ -z "$display" ]; then
  echo "tray test failed: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$display"

trayer --edge top --align right --widthtype pixel --width 200 --height 24 \
  >"$work/trayer.log" 2>&1 &
trayer_pid=$!

QT_QPA_PLATFORM=xcb "$test_program"
