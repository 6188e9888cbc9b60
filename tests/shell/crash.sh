#!/usr/bin/env bash
# Shell end-to-end: when the window's web process ends, the window shows a
# plain page that says so, with Reload, which brings the dashboard back;
# after the second end in a row, Reload starts once without reading the
# active site. The test twin ends the web process on SIGUSR2.
#
#   tests/shell/crash.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup crash "$@"

cleanup() {
  stop_demo_site
  drop_work
}
trap cleanup EXIT

start_demo_site --now 2025-03-15T12:00:00Z
page_checks "$HERE/crash-checks.js" "$WORK/checks.js"
fresh_home
export TG_TEST_SCRIPT=$WORK/checks.js TG_TEST_START_SCRIPT=$HERE/crash-start.js
unset WAYLAND_DISPLAY

# Each time the page reports the dashboard drawn, its web process is ended.
run_until_done '[[ $line == TG-TEST-RESULT* && $line == *"\"step\":\"ready\""* ]] && kill -USR2 "$pid"'
results=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out")
nth() { printf '%s\n' "$results" | jq -c "select(.step == \"$1\")" | sed -n "$2p"; }
is() { [ "$(jq -c "$2" <<<"$1")" = true ]; }
page=$(nth ready 1 | jq -r .href)

check "the dashboard was drawn before the first end" \
  'is "$(nth ready 1)" ".tiles == [\"2.1K\", \"901\", \"4m 3s\", \"47.5%\"]"'
check "the first end shows the plain page, without scripts" \
  'is "$(nth stopped 1)" ".heading == \"The dashboard stopped unexpectedly.\" and .scripts == 0"'
check "it says nothing is lost and Reload opens the page that showed" \
  'is "$(nth stopped 1)" ".next == \"Your sites and settings are kept. Reload starts the dashboard again.\" and .reload == \"$page\""'
check "Reload brings the dashboard back with its figures" \
  'is "$(nth ready 2)" ".href == \"$page\" and .tiles == [\"2.1K\", \"901\", \"4m 3s\", \"47.5%\"]"'
check "the second end in a row offers a start without the active site" \
  'is "$(nth stopped 2)" ".next | startswith(\"It stopped again. Reload starts it once without reading the active site\")"'
check "its Reload carries the flag" 'is "$(nth stopped 2)" ".reload == \"${page}?tgl-safe-start\""'
check "that start shows the dashboard, the site menu and why it reads no site, and reads none" \
  'is "$result" ".dashboard and .overviewShown and .active == \"Demo\" and .siteReads == 0 and (.overview | contains(\"The page stopped twice in a row, so this start reads no site.\"))"'
check "the flag leaves the address at once" 'is "$result" ".href == \"$page\""'
check "the shell said why the page stopped" \
  '[ "$(grep -c "^The page.s web process ended (crashed" "$WORK/shell.out")" = 2 ]'

if [ "$failures" -ne 0 ]; then
  printf '%s\n' "$results" >&2
  exit 1
fi
echo "shell crash: all checks passed"
