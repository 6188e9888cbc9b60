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
fresh_home
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY

# The dialog's text is kept as it shows; once it is on screen, Return answers it.
run_until_done 'case $line in
  TG-TEST-QUESTION-TEXT*) printf "%s\n" "${line#TG-TEST-QUESTION-TEXT }" >"$WORK/question.json" ;;
  TG-TEST-QUESTION*) xdotool windowfocus --sync "${line#TG-TEST-QUESTION }" key Return 2>>"$WORK/xdotool.err" ;;
esac'

shown() { jq -r "$1" "$WORK/question.json" 2>/dev/null; }
check "the dialog showed and Return answered it" '[ "$(jq -cS . <<<"${result:-null}")" = "{\"answer\":true,\"step\":\"done\"}" ]'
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
