#!/usr/bin/env bash
# Shell end-to-end: the AI settings view starts a local Ollama when the user
# opens it or asks for models, and never when it is only drawn again (a period
# change, coming back online) after the user stopped the server.
#
#   tests/shell/ollama-redraw.sh build/test-shell/tallyglass
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path to the test twin of the tallyglass binary>" >&2
  exit 2
fi
BIN=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=$(mktemp -d /tmp/tg-ollama-redraw.XXXXXX)

cleanup() {
  if [ -s "$WORK/ollama.pid" ]; then kill -KILL "$(cat "$WORK/ollama.pid")" 2>/dev/null || true; fi
  [ -n "${TG_KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null; then
  echo "something already listens on 127.0.0.1:11434; stop it first" >&2
  exit 2
fi

mkdir -p "$WORK/home" "$WORK/data" "$WORK/cache" "$WORK/config"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache XDG_CONFIG_HOME=$WORK/config
export PATH="$ROOT/tools/fake-ollama:$PATH"
export FAKE_OLLAMA_PIDFILE=$WORK/ollama.pid
export TG_TEST_SCRIPT=$HERE/ollama-redraw-checks.js
unset WAYLAND_DISPLAY

# Both output streams come through one pipe, a line at a time, so each step
# is acted on when its line arrives; the end of the output (the shell gone)
# ends the wait too, and three minutes without a line fail it.
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  mkfifo "$2/shell.pipe"
  "$1" >"$2/shell.pipe" 2>&1 & pid=$!
  exec 3<"$2/shell.pipe"
  while IFS= read -r -t 180 -u 3 line; do
    printf "%s\n" "$line" >>"$2/shell.out"
    # The page asks (a console line) for the server to be stopped, as a user would stop it.
    [[ $line == *"TG-STEP stop-ollama"* ]] && { kill -TERM "$(cat "$2/ollama.pid")" 2>/dev/null || true; }
    [[ $line == TG-TEST-ERROR* || ( $line == TG-TEST-RESULT* && $line == *"\"step\":\"done\""* ) ]] && break
  done
  kill -USR1 "$pid" 2>/dev/null
  timeout 60 cat <&3 >>"$2/shell.out"
  wait "$pid" 2>/dev/null || true
' _ "$BIN" "$WORK"

result=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out" | grep '"step":"done"' | head -n 1)
if [ -z "$result" ]; then
  echo "the page checks produced no result; shell output:" >&2
  cat "$WORK/shell.out" >&2
  exit 1
fi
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
