#!/usr/bin/env bash
# Inside Xvfb for keyboard.sh: starts the shell, answers each "TG-STEP" line of
# the page with the keys it asks for, and ends the shell after the second
# page's result. Every wait is for a line of output (followed with tail -F);
# the read limit only stops a broken run.
set -uo pipefail
BIN=$1
WORK=$2

: >"$WORK/shell.out"
# The page's console lines come on the error stream, the results on the output.
"$BIN" >>"$WORK/shell.out" 2>&1 &
shell_pid=$!
exec 3< <(tail -n +1 -F "$WORK/shell.out" 2>/dev/null)
tail_pid=$!

keys() {
  local win
  win=$(xdotool search --sync --onlyvisible --name '^Tallyglass$' 2>>"$WORK/xdotool.err" | head -n 1)
  # No window manager here: give the window the keyboard directly.
  xdotool windowfocus --sync "$win" 2>>"$WORK/xdotool.err"
  echo "keys to $win: $*" >>"$WORK/xdotool.err"
  xdotool "$@" 2>>"$WORK/xdotool.err"
}

results=0
status=1
while IFS= read -r -t 120 -u 3 line; do
  case $line in
    *"TG-STEP welcome"*) keys key Return ;;
    *"TG-STEP add-site"*) keys key Tab Tab Tab Tab ;;
    *"TG-STEP wrapped"*) keys key Escape ;;
    *"TG-STEP set-pass"*) keys type 'keyboard only'; keys key Tab; keys type 'keyboard only'; keys key Return ;;
    *"TG-STEP app"*) keys key ctrl+k ;;
    *"TG-STEP palette"*) keys type 'dark'; keys key Return ;;
    TG-TEST-ERROR*) break ;;
    TG-TEST-RESULT*)
      results=$((results + 1))
      if [ $results -eq 2 ]; then status=0; break; fi
      ;;
  esac
done
exec 3<&-
kill "$tail_pid" 2>/dev/null
kill "$shell_pid" 2>/dev/null
wait "$shell_pid" 2>/dev/null
exit $status
