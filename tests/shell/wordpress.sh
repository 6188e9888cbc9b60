#!/usr/bin/env bash
# Shell end-to-end against a real WordPress (Debian's package, the stand-in
# plugin; tests/wordpress/site.mjs): the desktop program adds the site with a
# real app code and application password and reads the overview's seeded
# figures, with the program's own origin, policy and WebKit.
#
#   tests/shell/wordpress.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup wordpress "$@"

wp_pid=
cleanup() {
  if [ -n "$wp_pid" ]; then
    kill "$wp_pid" 2>/dev/null || true
    wait "$wp_pid" 2>/dev/null || true
  fi
  drop_work
}
trap cleanup EXIT

# The WordPress runs until this script ends it; its address, user,
# application password and a fresh app code come on its WORDPRESS_JSON line.
mkfifo "$WORK/wp.pipe"
node "$ROOT/tests/wordpress/site.mjs" >"$WORK/wp.pipe" 2>&1 &
wp_pid=$!
exec 5<"$WORK/wp.pipe"
wp=
while IFS= read -r -t 120 -u 5 line; do
  printf '%s\n' "$line" >>"$WORK/wp.out"
  case $line in "WORDPRESS_JSON "*) wp=${line#WORDPRESS_JSON }; break ;; esac
done
cat <&5 >>"$WORK/wp.out" &
exec 5<&-
[ -n "$wp" ] || { echo "WordPress did not start" >&2; cat "$WORK/wp.out" >&2; exit 1; }
site=$(jq -r .url <<<"$wp")
user=$(jq -r .user <<<"$wp")
page_checks "$HERE/wordpress-checks.js" "$WORK/checks.js" \
  -e "s|__APP_CODE__|$(jq -r .appCode <<<"$wp")|" -e "s|__APP_PASSWORD__|$(jq -r .appPassword <<<"$wp")|"

fresh_home
export TG_TEST_SCRIPT=$WORK/checks.js
unset WAYLAND_DISPLAY
run_until_done
is() { [ "$(jq -c "$1" <<<"$result")" = true ]; }

check "the app code is accepted: step 2 names the site and the user" \
  'is ".named == {site: \"$site\", user: \"$user\"}"'
check "the application password is accepted and the site stored with it" \
  'is ".stored == [{siteUrl: \"$site\", label: \"Tallyglass Test Site\", credentials: true}]"'
check "the site menu names the site by its WordPress title" 'is ".label == \"Tallyglass Test Site\""'
check "the overview shows the seeded week" \
  'is ".tiles == [[\"Pageviews\", \"9\"], [\"Sessions\", \"5\"], [\"Avg. Time\", \"1m 30s\"], [\"Bounce Rate\", \"40.0%\"]]"'

if [ "$failures" -ne 0 ]; then
  echo "$result" >&2
  exit 1
fi
echo "shell against WordPress: all checks passed"
