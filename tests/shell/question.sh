#!/usr/bin/env bash
# Shell end-to-end: a page question of 3.4 MB (confirm()) shows as the
# program's dialog at once, cut to a few kB with both ends kept, and Return
# answers it. Uncut, GTK lays such a text out on the UI thread for minutes
# and the dialog never shows.
#
#   tests/shell/question.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup question "$@"
trap drop_work EXIT

page_checks "$HERE/question-checks.js" "$WORK/checks.js"
mkdir -p "$WORK/home" "$WORK/data" "$WORK/cache" "$WORK/config"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache XDG_CONFIG_HOME=$WORK/config
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY

# Each line is waited for; a minute without one stops a broken run (the
# dialog that never shows).
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  mkfifo "$2/shell.pipe"
  "$1" >"$2/shell.pipe" 2>&1 & pid=$!
  exec 3<"$2/shell.pipe"
  while IFS= read -r -t 60 -u 3 line; do
    case $line in
      TG-TEST-QUESTION-TEXT*) printf "%s\n" "${line#TG-TEST-QUESTION-TEXT }" >"$2/question.json" ;;
      TG-TEST-QUESTION*) xdotool windowfocus --sync "${line#TG-TEST-QUESTION }" key Return 2>>"$2/xdotool.err" ;;
      *) printf "%s\n" "$line" >>"$2/shell.out" ;;
    esac
    [[ $line == TG-TEST-ERROR* || $line == TG-TEST-RESULT* ]] && break
  done
  # A window still busy laying the text out never closes: it is killed.
  kill -USR1 "$pid" 2>/dev/null
  timeout 60 cat <&3 >>"$2/shell.out"
  timeout 30 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
' _ "$BIN" "$WORK"

result=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out" | head -n 1)
shown() { jq -r "$1" "$WORK/question.json" 2>/dev/null; }
check "the dialog showed and Return answered it" '[ "$(jq -c . <<<"${result:-null}")" = "{\"step\":\"done\",\"answer\":true}" ]'
check "the dialog holds at most 4096 bytes" '[ -s "$WORK/question.json" ] && [ "$(shown ". | utf8bytelength")" -le 4096 ]'
check "it begins as the question does" '[ "$(shown ".[0:24]")" = "Sites offered:
My Shop —" ]'
check "after the mark of the cut, whole lines and the question's own end" \
  '[ "$(shown "test(\"…My Shop — https://shop.example/ \") and endswith(\"shop.example/ \nAdd these sites?\")")" = true ]'

if [ "$failures" -ne 0 ]; then
  cat "$WORK/shell.out" >&2
  exit 1
fi
echo "shell question: all checks passed"
