#!/usr/bin/env bash
# tools/dev.sh run: however the app ends, the demo site, the alerts demo site
# and the AI provider it started are stopped; a busy port is refused with a
# clear message. The app is a stand-in that reports the servers up and ends
# as each case asks.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/tg-dev-run.XXXXXX)
blocker=
trap '[ -n "$blocker" ] && kill "$blocker" 2>/dev/null; rm -rf "$WORK"' EXIT

free_port() { node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }
up() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
export TGL_DEMO_PORT=$(free_port) TGL_ALERT_DEMO_PORT=$(free_port) TGL_AI_PORT=$(free_port) TGL_RUN_SKIP_BUILD=1 TGL_BUILD_DIR=$WORK/build DISPLAY=:tg-test
mkdir -p "$WORK/build"
# The stand-in app: records whether both servers answer, then waits for the
# case's word on its pipe and ends with that status.
cat >"$WORK/build/tallyglass" <<SH
#!/usr/bin/env bash
up() { (exec 3<>"/dev/tcp/127.0.0.1/\$1") 2>/dev/null; }
if up $TGL_DEMO_PORT && up $TGL_ALERT_DEMO_PORT && up $TGL_AI_PORT; then echo yes >"$WORK/servers-up"; else echo no >"$WORK/servers-up"; fi
read -r status <"$WORK/app.pipe"
exit "\$status"
SH
chmod +x "$WORK/build/tallyglass"

failures=0
check() { if eval "$2"; then echo "ok   - $1"; else echo "FAIL - $1" >&2; failures=$((failures + 1)); fi; }

# name | how the app ends: its exit status, or "term" (dev.sh is terminated while the app runs)
for row in "window closed|0" "app failed|3" "terminated|term"; do
  IFS='|' read -r name how <<<"$row"
  rm -f "$WORK/servers-up" "$WORK/app.pipe"
  mkfifo "$WORK/app.pipe"
  "$ROOT/tools/dev.sh" run >"$WORK/out.txt" 2>&1 &
  dev=$!
  # Opening the pipe waits until the app has checked the servers and listens.
  exec 4>"$WORK/app.pipe"
  if [ "$how" = term ]; then
    kill -TERM "$dev"
    echo 0 >&4
  else
    echo "$how" >&4
  fi
  exec 4>&-
  wait "$dev"
  check "$name: the three servers were up while the app ran" '[ "$(cat "$WORK/servers-up" 2>/dev/null)" = yes ]'
  check "$name: the three servers are stopped when dev.sh ends" '! up "$TGL_DEMO_PORT" && ! up "$TGL_ALERT_DEMO_PORT" && ! up "$TGL_AI_PORT"'
  check "$name: the alerts demo site's details are printed" \
    'grep -q "Demo site (Alerts Demo) is running. Its daily pageviews spike" "$WORK/out.txt" && grep -q "Site address:          http://127.0.0.1:$TGL_ALERT_DEMO_PORT" "$WORK/out.txt"'
done

# A busy demo port: a clear message, and nothing left running.
mkfifo "$WORK/blocker.pipe"
node -e "require('net').createServer().listen($TGL_DEMO_PORT,'127.0.0.1',()=>console.log('listening'))" >"$WORK/blocker.pipe" &
blocker=$!
read -r _ <"$WORK/blocker.pipe"
rc=0
"$ROOT/tools/dev.sh" run >"$WORK/busy.txt" 2>&1 || rc=$?
check "busy port: dev.sh fails" '[ "$rc" -ne 0 ]'
check "busy port: the message names the port and the way out" \
  'grep -q "port $TGL_DEMO_PORT on 127.0.0.1 is already in use" "$WORK/busy.txt" && grep -q "TGL_DEMO_PORT=" "$WORK/busy.txt"'
check "busy port: the AI provider was not left running" '! up "$TGL_AI_PORT" && ! up "$TGL_ALERT_DEMO_PORT"'

[ "$failures" -eq 0 ] || { echo "$failures dev.sh run check(s) failed" >&2; exit 1; }
echo "dev.sh run: all checks passed"
