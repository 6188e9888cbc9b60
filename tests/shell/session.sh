#!/usr/bin/env bash
# The part of run.sh that runs inside the Xvfb display: start the shell, wait
# for the page checks, take a screenshot, then close the window the way the
# window manager's close button does and collect the exit status.
set -uo pipefail
BIN=$1
WORK=$2

"$BIN" >"$WORK/shell.out" 2>"$WORK/shell.err" &
shell_pid=$!

for _ in $(seq 1 1800); do
  grep -qE '^TG-TEST-(RESULT|ERROR)' "$WORK/shell.out" 2>/dev/null && break
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.1
done

import -window root "$WORK/screen.png" 2>"$WORK/import.err" || true
xwininfo -name Tallyglass >"$WORK/xwininfo.txt" 2>&1 || true
xprop -name Tallyglass WM_NORMAL_HINTS WM_CLASS >"$WORK/xprop.txt" 2>&1 || true

# Whether the stand-in server that start_ollama spawned is alive right now.
if [ -s "$WORK/ollama.pid" ] && kill -0 "$(cat "$WORK/ollama.pid")" 2>/dev/null; then
  echo alive >"$WORK/server-before-close"
else
  echo dead >"$WORK/server-before-close"
fi

kill -USR1 "$shell_pid" 2>/dev/null
for _ in $(seq 1 300); do
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$shell_pid" 2>/dev/null; then
  echo "timeout" >"$WORK/shell.rc"
  kill -KILL "$shell_pid"
  wait "$shell_pid"
else
  wait "$shell_pid"
  echo $? >"$WORK/shell.rc"
fi
