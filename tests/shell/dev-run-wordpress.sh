#!/usr/bin/env bash
# tools/dev.sh run --wordpress: a real WordPress (tests/wordpress/site.mjs)
# runs beside the demo site while the app does, its address, app code, user
# and application password are printed, and when the app ends it is stopped
# and its temporary folder (MariaDB's data, the WordPress copy) is gone. The
# app is a stand-in that asks the WordPress for its plugin's info.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/tg-dev-run-wp.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

free_port() { node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }
up() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
export TGL_DEMO_PORT=$(free_port) TGL_AI_PORT=$(free_port) TGL_WP_PORT=$(free_port) TGL_RUN_SKIP_BUILD=1 \
  TGL_BUILD_DIR=$WORK/build DISPLAY=:tg-test
# The WordPress's temporary folder lands here, so nothing else's is looked at.
mkdir -p "$WORK/build" "$WORK/tmp"
cat >"$WORK/build/tallyglass" <<SH
#!/usr/bin/env bash
curl -s "http://127.0.0.1:$TGL_WP_PORT/?rest_route=/tgl/v1/info" >"$WORK/info.json"
exit 0
SH
chmod +x "$WORK/build/tallyglass"

failures=0
check() { if eval "$2"; then echo "ok   - $1"; else echo "FAIL - $1" >&2; failures=$((failures + 1)); fi; }

TMPDIR=$WORK/tmp "$ROOT/tools/dev.sh" run --wordpress >"$WORK/out.txt" 2>&1
rc=$?
check "dev.sh ends with the app's status" '[ "$rc" = 0 ]'
check "the WordPress's plugin answered while the app ran" \
  '[ "$(jq -r .data.site_url "$WORK/info.json" 2>/dev/null)" = "http://127.0.0.1:$TGL_WP_PORT" ]'
for field in "Site address:          http://127.0.0.1:$TGL_WP_PORT" "App code:              [0-9]{6} " \
  "Username:              tester" "Application password:  ([A-Za-z0-9]{4} ){5}[A-Za-z0-9]{4}"; do
  check "it printed \"${field%%:*}\"" 'grep -Eq "^  $field" "$WORK/out.txt"'
done
check "the WordPress is stopped when dev.sh ends" '! up "$TGL_WP_PORT"'
check "its temporary folder is gone" '[ -z "$(ls -A "$WORK/tmp")" ]'
check "the demo site is stopped too" '! up "$TGL_DEMO_PORT"'

rc=0
"$ROOT/tools/dev.sh" run --wordpres >"$WORK/typo.txt" 2>&1 || rc=$?
check "an unknown option is refused with the usage" '[ "$rc" = 2 ] && grep -q "usage: tools/dev.sh run \[--wordpress\]" "$WORK/typo.txt"'

[ "$failures" -eq 0 ] || { cat "$WORK/out.txt" >&2; echo "$failures dev.sh run --wordpress check(s) failed" >&2; exit 1; }
echo "dev.sh run --wordpress: all checks passed"
