#!/usr/bin/env bash
# Runs inside an Xvfb display and a private D-Bus session (see run.sh): a
# first shell starts; a second launch must raise the first one's window and
# end with status 0 without opening a window of its own.
set -uo pipefail
BIN=$1
WORK=$2/single
mkdir -p "$WORK"

. "$(dirname "$0")/first-shell.sh"
# The first shell owns the name on the bus before it builds its window.
wait_for "TG-TEST-HOOKS"

second_rc=0
timeout 60 "$BIN" >"$WORK/second.out" 2>"$WORK/second.err" || second_rc=$?
echo "$second_rc" >"$WORK/second.rc"
if wait_for "TG-TEST-PRESENTED"; then echo yes >"$WORK/presented"; else echo no >"$WORK/presented"; fi

kill -USR1 "$first" 2>/dev/null
timeout 60 cat <&3 >>"$WORK/first.out"
wait "$first"
echo $? >"$WORK/first.rc"
