#!/usr/bin/env bash
# Shell end-to-end: how the AI views draw in WebKitGTK itself, where some
# CSS that Chromium takes is dropped. In the dark theme, the AI settings'
# endpoint field takes the theme's field colours whether it is editable or
# read-only; in the chat, a figure the answer invents (the stand-in provider
# answers one) is drawn with a visible mark.
#
#   tests/shell/ai-marks.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup ai-marks "$@"

ai_pid=
cleanup() {
  [ -n "$ai_pid" ] && kill "$ai_pid" 2>/dev/null || true
  stop_demo_site
  drop_work
}
trap cleanup EXIT

start_demo_site --now 2025-03-15T12:00:00Z
# A plugin version without a build of its own keeps the page where it starts.
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"version":"2.4"}' "$site/__demo/switches" >/dev/null

# The stand-in provider, answering every question with one figure the site's
# data does not hold; its address is read from its first line.
mkfifo "$WORK/ai.pipe"
TG_AI_PROVIDER=$ROOT/tools/ai-provider/server.mjs node --input-type=module -e '
  const { startAiProvider } = await import(process.env.TG_AI_PROVIDER);
  const ai = await startAiProvider();
  ai.setSwitches({ reply: "Your shop sold **7,777** items this month." });
  console.log("AI_ENDPOINT " + ai.endpoint);
' >"$WORK/ai.pipe" 2>&1 &
ai_pid=$!
exec 5<"$WORK/ai.pipe"
IFS= read -r -t 60 -u 5 line || true
exec 5<&-
endpoint=${line#AI_ENDPOINT }
[ "$line" != "$endpoint" ] || { echo "the stand-in provider did not start: $line" >&2; exit 1; }

page_checks "$HERE/ai-marks-checks.js" "$WORK/checks.js" -e "s|__AI_ENDPOINT__|$endpoint|"
fresh_home
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY

run_until_done
is() { [ "$(jq -c "$1" <<<"$result")" = true ]; }

check "the dark theme is on" 'is ".theme == \"dark\""'
check "the editable endpoint field has the dark field background, as the key field" \
  'is ".editable == {readonly: false, endpoint: \"rgb(15, 23, 42)\", key: \"rgb(15, 23, 42)\"}"'
check "the read-only endpoint field is greyed in the dark theme's colours" \
  'is ".readOnly == {readonly: true, endpoint: \"rgb(39, 52, 73)\"}"'
check "the answer's invented figure alone is in a mark" 'is ".marked == [\"7,777\"]"'
check "the mark is drawn: a dotted amber line under the figure" \
  'is ".mark == {borderBottomStyle: \"dotted\", borderBottomWidth: \"2px\", borderBottomColor: \"rgb(251, 191, 36)\"}"'

if [ "$failures" -ne 0 ]; then
  echo "$result" >&2
  exit 1
fi
echo "shell AI marks: all checks passed"
