#!/usr/bin/env bash
# Shell end-to-end: desktop notifications of alerts and running in the
# background, on a private session bus with python3-dbusmock's notification
# service recording each call. The demo site with its alert switches (a stop
# yesterday, older drops and spikes) at a fixed moment, the page's clock set
# to the same moment. The page, with "keep checking in the background" on,
# notifies once, of the stop, in words with its numbers; a click on the
# notification opens that alert's overview with its day marked; closing the
# window hides it and the program keeps running; a second click shows the
# window on the alert again; the notification's Quit ends the program. At
# the next start a closed window hides again, a second launch shows it and
# Ctrl+Q ends the program.
#
#   tests/shell/notify.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup notify "$@"

cleanup() {
  stop_demo_site
  drop_work
}
trap cleanup EXIT

start_demo_site --now 2025-03-15T12:00:00Z --alert-demo
fresh_home
export TG_TEST_START_SCRIPT=$HERE/notify-start.js TZ=UTC
unset WAYLAND_DISPLAY
for phase in alert quit; do
  page_checks "$HERE/notify-checks.js" "$WORK/checks-$phase.js" -e "s|__PHASE__|$phase|"
  TG_TEST_SCRIPT=$WORK/checks-$phase.js xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- "$HERE/notify-session.sh" "$BIN" "$WORK" "$phase"
done

result=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/alert/shell.out" | grep '"step":"done"' | head -n 1 || true)
[ -n "$result" ] || { echo "the page checks produced no result; shell output:" >&2; cat "$WORK/alert/shell.out" >&2; exit 1; }
is() { [ "$(jq -c "$1" <<<"$result")" = true ]; }
calls() { cut -d ' ' -f 2- "$WORK/alert/notify-calls.log" 2>/dev/null; }

text='Pageviews 0 on Fri 14 Mar, usually about 65: tracking may have stopped'
check "one notification, of the stop, its words stating the numbers, with Show and Quit" \
  '[ "$(calls)" = "Notify \"Tallyglass\" 0 \"org.tallyglass.tallyglass.dev\" \"Demo: tracking may have stopped\" \"$text\" [\"default\", \"Show\", \"tgl-quit\", \"Quit Tallyglass\"] {\"desktop-entry\": \"org.tallyglass.tallyglass.dev\", \"urgency\": 1} -1" ]'
check "a click on it opens that alert's overview, its day marked with its words" \
  'is ".first == {id: \"demo:stopped:pageviews:2025-03-14\", view: \"overview\", period: \"30d\", day: \"2025-03-14\", text: \"$text\"}"'
# The page itself runs on while hidden: the second click reaches it there.
check "closing the window hid it and the program kept running" \
  '[ "$(tr "\n" "|" <"$WORK/alert/steps.log")" = "invoked 1 default|hidden|invoked 1 default|invoked 1 tgl-quit|" ] &&
   is ".second.visibility == \"hidden\""'
check "a click while hidden shows the window on the alert again" \
  'is ".second == {id: \"demo:stopped:pageviews:2025-03-14\", visibility: \"hidden\", view: \"overview\", period: \"30d\", day: \"2025-03-14\", text: \"$text\"}" &&
   is ".visibility[-1] == \"visible\"" && [ "$(grep -c "^TG-TEST-PRESENTED$" "$WORK/alert/shell.out")" = 2 ]'
check "the notification's Quit ends the program with status 0" '[ "$(cat "$WORK/alert/shell.rc")" = 0 ]'
check "at the next start the page tells the shell again: closing hides the window" \
  'grep -qx hidden "$WORK/quit/steps.log"'
check "a second launch shows the hidden window and ends with status 0" \
  'grep -qx "second launch 0" "$WORK/quit/steps.log" && grep -qx "TG-TEST-PRESENTED" "$WORK/quit/shell.out"'
check "Ctrl+Q ends the program with status 0" '[ "$(cat "$WORK/quit/shell.rc")" = 0 ]'
check "the shell grants its own page the notification permission" \
  '[ "$(sed -n "s/^TG-TEST-RESULT //p" "$WORK/quit/shell.out" | jq -sc "map(select(.step == \"done\")) | .[0].permission")" = "\"granted\"" ]'

if [ "$failures" -ne 0 ]; then
  echo "$result" >&2
  cat "$WORK"/*/steps.log "$WORK/alert/notify-calls.log" >&2 2>/dev/null
  exit 1
fi
echo "shell notifications: all checks passed"
