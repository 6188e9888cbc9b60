#!/usr/bin/env bash
# Shell end-to-end: the AI settings view starts a local Ollama when the user
# opens it or asks for models, and never when it is only drawn again (a period
# change, coming back online) after the user stopped the server.
#
#   tests/shell/ollama-redraw.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup ollama-redraw "$@"

cleanup() {
  if [ -s "$WORK/ollama.pid" ]; then kill -KILL "$(cat "$WORK/ollama.pid")" 2>/dev/null || true; fi
  drop_work
}
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null; then
  echo "something already listens on 127.0.0.1:11434; stop it first" >&2
  exit 2
fi

fresh_home
export PATH="$ROOT/tools/fake-ollama:$PATH"
export FAKE_OLLAMA_PIDFILE=$WORK/ollama.pid
page_checks "$HERE/ollama-redraw-checks.js" "$WORK/checks.js"
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY

# The page asks (a step line) for the server to be stopped, as a user would stop it.
run_until_done '[[ $step == stop-ollama* ]] && { kill -TERM "$(cat "$FAKE_OLLAMA_PIDFILE")" 2>/dev/null || true; }'

failures=0
check() {
  if [ "$(jq -c "$2" <<<"$result")" = true ]; then echo "ok   - $1"; else echo "FAIL - $1" >&2; failures=$((failures + 1)); fi
}
check "no server before the view opens" '.runningAtStart == false'
check "opening the view starts the server and lists its models" \
  '.runningAfterOpen == true and .openedStatus == "2 models found"'
check "the stand-in server was stopped" '.runningAfterStop == false'
check "a period change redraws the view without starting the server" \
  '.periodRedrawn == true and .periodRunning == false and .periodStatus == ""'
check "coming back online redraws the view without starting the server" \
  '.onlineRedrawn == true and .onlineRunning == false and .onlineStatus == ""'
check "asking for models starts it again" '.runningAfterAsk == true and .askedStatus == "2 models found"'

if [ "$failures" -ne 0 ]; then
  echo "$result" >&2
  exit 1
fi
echo "shell Ollama start on redraw: all checks passed"
