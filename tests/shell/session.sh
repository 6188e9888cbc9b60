#!/usr/bin/env bash
# The part of run.sh that runs inside the Xvfb display: start the shell, wait
# for the page checks, take a screenshot, then close the window the way the
# window manager's close button does and collect the exit status. Every wait
# is for an event (a line of output, a process ending); the time limits only
# stop a broken run.
set -uo pipefail
BIN=$1
WORK=$2

mkfifo "$WORK/shell.pipe"
"$BIN" >"$WORK/shell.pipe" 2>"$WORK/shell.err" &
shell_pid=$!
exec 3<"$WORK/shell.pipe"
# Copy the shell's output line by line until the page checks report, then
# the rest of it in the background until the shell ends.
# The page's questions are answered as they show: Escape, then Return.
answers=(Escape Return Return)
while IFS= read -r -t 300 -u 3 line; do
  printf '%s\n' "$line" >>"$WORK/shell.out"
  case $line in
    TG-TEST-QUESTION-TEXT*) ;; # the question's text, printed before its window id
    TG-TEST-QUESTION*)
      id=${line#TG-TEST-QUESTION }
      xprop -id "$id" WM_NAME WM_TRANSIENT_FOR >>"$WORK/questions.txt" 2>&1
      xdotool windowfocus --sync "$id" key "${answers[0]:-Escape}" 2>>"$WORK/xdotool.err"
      answers=("${answers[@]:1}")
      ;;
    TG-TEST-RESULT* | TG-TEST-ERROR*) break ;;
  esac
done
cat <&3 >>"$WORK/shell.out" &
copier=$!
exec 3<&-

import -window root "$WORK/screen.png" 2>"$WORK/import.err" || true
xwininfo -name Tallyglass >"$WORK/xwininfo.txt" 2>&1 || true
xprop -name Tallyglass WM_NORMAL_HINTS WM_CLASS >"$WORK/xprop.txt" 2>&1 || true

# Whether the stand-in server that start_ollama spawned is alive right now.
if [ -s "$WORK/ollama.pid" ] && kill -0 "$(cat "$WORK/ollama.pid")" 2>/dev/null; then
  echo alive >"$WORK/server-before-close"
else
  echo dead >"$WORK/server-before-close"
fi

# Close, and wait for the shell to end; a shell that hangs is killed after a
# minute and reported as such.
kill -USR1 "$shell_pid" 2>/dev/null
if timeout 60 tail --pid="$shell_pid" -f /dev/null; then
  wait "$shell_pid"
  echo $? >"$WORK/shell.rc"
else
  echo timeout >"$WORK/shell.rc"
  kill -KILL "$shell_pid"
  wait "$shell_pid"
fi
wait "$copier"
