#!/usr/bin/env bash
# Runs a command under an Xvfb display of its own (1280 x 800, 24 bits), chosen by Xvfb
# among the free ones, and stops the display afterwards. The command's exit status is
# this script's.
#
# Usage: with_xvfb.sh COMMAND [ARG...]
set -euo pipefail

fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$fd_file"
}
trap cleanup EXIT

for _ in $(seq 200); do
  [ -s "$fd_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb failed to start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$fd_file" ] || { echo "Xvfb did not report a display within 20 s" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$fd_file")"
export NO_AT_BRIDGE=1
status=0
"$@" || status=$?
exit "$status"
