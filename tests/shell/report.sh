#!/usr/bin/env bash
# Shell end-to-end: the Report button saves the report of the demo site as a
# PDF in the Downloads folder of a temporary home, with no dialog, on a German
# desktop, and a second press makes a second file beside the first; of three
# saves at once, one prints and two are told "busy".
#
#   tests/shell/report.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup report "$@"

cleanup() {
  stop_demo_site
  drop_work
}
trap cleanup EXIT

# The demo site at a fixed moment, so its figures are known.
start_demo_site --now 2025-03-15T12:00:00Z
page_checks "$HERE/report-checks.js" "$WORK/checks.js"

fresh_home
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
export TG_TEST_SCRIPT=$WORK/checks.js TG_TEST_PRINT_GATE=2
unset WAYLAND_DISPLAY
# The program on a German desktop: GTK names its printers in the desktop's
# language, which the printer's choice must not depend on. The locale is made
# here (nothing is installed); the checks below run in the script's own.
mkdir -p "$WORK/locale"
localedef -i de_DE -f UTF-8 "$WORK/locale/de_DE.UTF-8" ||
  echo "note: no German locale could be made; the program runs in the default one"
[ -f /usr/share/locale/de/LC_MESSAGES/gtk30.mo ] ||
  echo "note: GTK has no German messages here; its printers keep their English names"

LOCPATH=$WORK/locale LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= run_until_done
is() { [ "$(jq -c "$1" <<<"$result")" = true ]; }
first=$HOME/Downloads/tallyglass-report-demo-30d.pdf
second="$HOME/Downloads/tallyglass-report-demo-30d (1).pdf"
text() { pdftotext -layout "$1" - 2>/dev/null; }

check "the page says where the report went, with a button that opens the folder" \
  'is ".first == {notice: \"Saved report to ~/Downloads/tallyglass-report-demo-30d.pdf\", openFolder: true, reportCleared: true}"'
check "a second press names a second file" \
  'is ".second.notice == \"Saved report to ~/Downloads/tallyglass-report-demo-30d (1).pdf\""'
check "of three saves at once one is printed and two are told busy" \
  'is ".overlap == [\"refused busy\", \"refused busy\", \"saved tallyglass-report-demo-7d.pdf\"]"'
check "the Downloads folder holds exactly the three reports" \
  '[ "$(ls "$HOME/Downloads" | tr "\n" "|")" = "tallyglass-report-demo-30d (1).pdf|tallyglass-report-demo-30d.pdf|tallyglass-report-demo-7d.pdf|" ]'
check "no empty file is left behind" '[ -z "$(find "$HOME/Downloads" -type f -empty)" ]'
check "both files are PDF" '[ "$(head -c 5 "$first")" = "%PDF-" ] && [ "$(head -c 5 "$second")" = "%PDF-" ]'
check "the report names the site and the period" \
  'text "$first" | grep -q "^Demo$" && text "$first" | grep -q "Last 30 days: 14 Feb 2025 – 15 Mar 2025"'
check "the report holds the tiles with their changes" \
  'text "$first" | grep -Eq "2\.1K +901 +4m 3s +47\.5%" && text "$first" | grep -Eq "no clear change +▼ -3\.2% +no clear change" &&
   text "$first" | grep -Eq "▼ -9\.7%" && text "$first" | grep -q "^vs 15 Jan – 13 Feb$"'
check "the overview showed the same figures" 'is ".tiles == [\"2.1K\", \"901\", \"4m 3s\", \"47.5%\"]"'
check "the report holds the top pages" 'text "$first" | grep -Eq "^ *1 +/shop/ +280 +52s"'
check "the chart is printed as a picture" '[ "$(pdfimages -list "$first" | awk "NR > 2 && \$3 == \"image\"" | wc -l)" -ge 1 ]'
check "no navigation is printed" '! text "$first" | grep -Eq "^ *(Overview|Audience|Heatmap|Sign out|Export|Report) *$"'
check "the report keeps to three pages" '[ "$(pdfinfo "$first" | sed -n "s/^Pages: *//p")" -le 3 ]'
check "the console holds no policy warning, on any page of the start" \
  '! grep -q "Content-Security-Policy" "$WORK/shell.out"'
check "a period that is no period key is refused" \
  'is ".bad == {ok: false, e: \"invalid args \`period\` for command \`tgl_save_report\`: expected a period key\"}"'

if [ "$failures" -ne 0 ]; then
  echo "$result" >&2
  exit 1
fi
echo "shell report: all checks passed"
