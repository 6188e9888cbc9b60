#!/usr/bin/env bash
# Shell end-to-end on a German desktop (a locale made with localedef, LANG and
# LANGUAGE=de): the web view is told the desktop's languages, so the page
# starts in German; the program's own question dialog has German buttons (its
# texts from po/de.po, read from the build's locale folder); Escape answers it
# as Cancel. A screenshot of the dialog is kept (TG_SHOTS names the folder).
#
#   tests/shell/language.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup language "$@"
trap drop_work EXIT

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

if [ "$failures" -ne 0 ]; then
  cat "$WORK/shell.out" >&2
  exit 1
fi
echo "shell language: all checks passed (dialog: $SHOTS/dialog-de.png)"
