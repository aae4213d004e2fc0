#!/bin/sh
# The program without a display: it says so and runs the headless mode,
# which reports a change of the watched folder and ends on SIGINT.
program=$1
folder=$(mktemp -d)
out=$(mktemp)
err=$(mktemp)
trap 'rm -rf "$folder" "$out" "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$program" --watch "$folder" >"$out" 2>"$err" &
pid=$!
sleep 1
echo hello >"$folder/made.txt"
sleep 1
kill -INT $pid
wait $pid
code=$?
grep -q "No display found" "$err" || { echo "no notice"; cat "$err"; exit 1; }
grep -q "Created.*made.txt" "$out" || { echo "no change line"; cat "$out"; exit 1; }
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
