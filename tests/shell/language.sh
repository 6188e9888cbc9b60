#!/usr/bin/env bash
# Shell end-to-end on a German desktop (a locale made with localedef, LANG and
# LANGUAGE=de): the web view is told the desktop's languages, so the page
# starts in German; the program's own question dialog has German buttons (its
# texts from po/de.po, read from the build's locale folder); Escape answers it
# as Cancel; a notification (on a private session bus with python3-dbusmock's
# notification service) offers German actions. A screenshot of the dialog is
# kept (TG_SHOTS names the folder).
#
#   tests/shell/language.sh build/test-shell/tallyglass
set -euo pipefail
# The whole run on a private session bus of its own.
if [ -z "${TG_LANGUAGE_BUS:-}" ]; then exec dbus-run-session -- env TG_LANGUAGE_BUS=1 "$0" "$@"; fi
. "$(dirname "$0")/lib.sh"
twin_setup language "$@"
mock_pid=
cleanup() {
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null
  drop_work
}
trap cleanup EXIT
# Debian's Python: the one that has python3-dbusmock (a python3 first on PATH may be another).
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$WORK/mock.log" >"$WORK/mock.out" 2>&1 &
mock_pid=$!
gdbus wait --session --timeout 60 org.freedesktop.Notifications ||
  { echo "the notification service did not come up" >&2; cat "$WORK/mock.out" >&2; exit 1; }

page_checks "$HERE/language-checks.js" "$WORK/checks.js"
fresh_home
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY
mkdir -p "$WORK/locale"
localedef -i de_DE -f UTF-8 "$WORK/locale/de_DE.UTF-8" || { echo "no German locale could be made" >&2; exit 1; }
export SHOTS=${TG_SHOTS:-$WORK}
mkdir -p "$SHOTS"

LOCPATH=$WORK/locale LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL= run_until_done 'case $line in
  TG-TEST-DIALOG-BUTTONS*) printf "%s\n" "${line#TG-TEST-DIALOG-BUTTONS }" >"$WORK/buttons.json" ;;
  TG-TEST-QUESTION-TEXT*) ;;
  "TG-TEST-QUESTION "*) import -window root "$SHOTS/dialog-de.png" 2>>"$WORK/import.err"
    xdotool windowfocus --sync "${line#TG-TEST-QUESTION }" key Escape 2>>"$WORK/xdotool.err" ;;
esac'

is() { [ "$(jq -c "$1" <<<"$result")" = true ]; }
check "the web view was told the desktop's languages" 'is ".page.languages == [\"de\"]"'
check "the page starts in German" \
  'is ".page.lang == \"de\" and .page.button == \"Website hinzufügen\" and .page.select == \"de\""'
check "the dialog's buttons are the program's German ones" '[ "$(jq -c . "$WORK/buttons.json")" = "[\"_Abbrechen\",\"_OK\"]" ]'
check "Escape answered it as Cancel" 'is ".answer == false"'
check "the dialog was photographed" '[ -s "$SHOTS/dialog-de.png" ]'
check "the notification offers the program's German actions" \
  'is ".notified == \"shown\"" && grep -qF "[\"default\", \"Anzeigen\", \"tgl-quit\", \"Tallyglass beenden\"]" "$WORK/mock.log"'

if [ "$failures" -ne 0 ]; then
  cat "$WORK/shell.out" >&2
  exit 1
fi
echo "shell language: all checks passed (dialog: $SHOTS/dialog-de.png)"
