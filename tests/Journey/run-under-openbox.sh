#!/bin/sh
# Runs a program (with its arguments) on the X display of the environment
# under openbox, as users run the editor's windows: openbox starts first and
# the program once openbox manages the screen; openbox ends with the program.
# Exit 77 (skipped) without openbox or xprop.
command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1 || {
  echo "SKIPPED: openbox or xprop is missing (scripts/setup installs them)"
  exit 77
}
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
