#!/usr/bin/env bash
# Shell end-to-end for version routing: the shell's test twin opens a profile
# holding the demo site, whose plugin reports a version; the page must end up
# on the build that fits that version, and stay there.
#
#   tests/shell/routing.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup routing-e2e "$@"

cleanup() {
  stop_demo_site
  drop_work
}
trap cleanup EXIT

start_demo_site
for mode in plain vault; do
  page_checks "$HERE/routing-checks.js" "$WORK/checks-$mode.js" -e "s|__MODE__|$mode|"
done

# One run of the shell on the named profile (made fresh on first use) until
# the page has settled where it must end up (its routing run to the end
# there); prints the page results, one JSON per line. A page that never gets
# there fails after five minutes. MODE picks the passphrase handling.
run_shell() {
  local case_dir=$WORK/$1
  mkdir -p "$case_dir/home" "$case_dir/data" "$case_dir/cache" "$case_dir/config"
  rm -f "$case_dir/shell.pipe" "$case_dir/shell.out"
  HOME=$case_dir/home XDG_DATA_HOME=$case_dir/data XDG_CACHE_HOME=$case_dir/cache \
    XDG_CONFIG_HOME=$case_dir/config TG_TEST_SCRIPT=$WORK/checks-${MODE:-plain}.js TG_TEST_START_SCRIPT=$HERE/routing-start.js \
    xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
      mkfifo "$2/shell.pipe"
      "$1" >"$2/shell.pipe" 2>"$2/shell.err" & pid=$!
      exec 3<"$2/shell.pipe"
      while IFS= read -r -t 300 -u 3 line; do
        printf "%s\n" "$line" >>"$2/shell.out"
        [[ $line == TG-TEST-RESULT*"\"step\":\"started\""* && $line == *"\"href\":\"$3\""* ]] && break
        [[ $line == TG-TEST-RESULT*"\"step\":\"runaway\""* ]] && break
      done
      kill -USR1 "$pid" 2>/dev/null
      timeout 60 cat <&3 >>"$2/shell.out"
      wait "$pid" 2>/dev/null || true
    ' _ "$BIN" "$case_dir" "$2"
  sed -n 's/^TG-TEST-RESULT //p' "$case_dir/shell.out"
}

failures=0
release=$(jq -r .version "$ROOT/release.json")
# name | plugin version | where the page must end up
cases=(
  "current|$release|tallyglass://localhost/v/$release/stable/"
  "missing release|2.4.20|tallyglass://localhost/v/2.4.19/stable/"
  "two-number version|2.4|tallyglass://localhost/index.html"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name version want <<<"$row"
  curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"version\":\"$version\"}" "$site/__demo/switches" >/dev/null
  results=$(run_shell "${name// /-}" "$want")
  started=$(jq -c 'select(.step == "started")' <<<"$results")
  final=$(tail -n 1 <<<"$started" | jq -r .href)
  at_final=$(jq -r --arg h "$final" 'select(.href == $h) | .href' <<<"$started" | wc -l)
  # The passphrase offer is skipped once; the build the page moves to does not ask again.
  asked=$(tail -n 1 <<<"$started" | jq -r '.asked // "none"')
  if [ "$final" = "$want" ] && [ "$at_final" -eq 1 ] && [ "$asked" = "set" ]; then
    echo "ok   - plugin $version: the page settles on $want, with one passphrase offer"
  else
    echo "FAIL - plugin $version: wanted $want once and one offer (asked: $asked); pages were:" >&2
    echo "$results" >&2
    failures=$((failures + 1))
  fi
done

# A later start of the skipped profile opens the fitting build directly and
# offers the passphrase again, once.
curl -fsS -X POST -H 'Content-Type: application/json' \
  -d "{\"version\":\"$release\"}" "$site/__demo/switches" >/dev/null
want="tallyglass://localhost/v/$release/stable/"
again=$(run_shell current "$want")
again_asked=$(jq -r 'select(.step == "started") | .asked // "none"' <<<"$again" | tail -n 1)
again_pages=$(jq -r 'select(.step == "started") | .pages' <<<"$again" | tail -n 1)
if [ "$again_asked" = "set" ] && [ "$again_pages" = "/v/$release/stable/" ]; then
  echo "ok   - skipped: a later start opens $want directly and offers the passphrase once"
else
  echo "FAIL - skipped: a later start asked $again_asked (wanted set) over the pages $again_pages; results were:" >&2
  echo "$again" >&2
  failures=$((failures + 1))
fi

# A site behind a rolling upgrade answers each read with the next version of
# a list. A start moves the page once, for the first version it reads; the
# next one shows the changing-versions banner and the page stays. A later start
# opens the build the first one settled on and may move once again.
switch_flip() {
  curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"flipVersions\":[\"$1\",\"$2\"]}" "$site/__demo/switches" >/dev/null
}
flip_check() { # label, results, wanted pages, wanted banner
  local last
  last=$(jq -c 'select(.step == "started" or .step == "runaway")' <<<"$2" | tail -n 1)
  if [ "$(jq -r .pages <<<"$last")" = "$3" ] && [ "$(jq -r .banner <<<"$last")" = "$4" ] &&
     [ "$(jq -r '.asked // "none"' <<<"$last")" = "set" ]; then
    echo "ok   - $1"
  else
    echo "FAIL - $1: wanted the pages $3, the banner \"$4\" and one offer; results were:" >&2
    echo "$2" >&2
    failures=$((failures + 1))
  fi
}
switch_flip 2.4.20 "$release"
flipped=$(run_shell flip "tallyglass://localhost/v/2.4.19/stable/")
flip_check "changing versions: the first start moves once, then shows the banner" "$flipped" \
  "/index.html,/index.html,/v/2.4.19/stable/" \
  "The site reports changing plugin versions (v2.4.20, now v$release). The app stays as it is until its next start."
switch_flip "$release" 2.4.20
flipped=$(run_shell flip "tallyglass://localhost/v/$release/stable/")
flip_check "changing versions: a later start opens the settled build and moves once more" "$flipped" \
  "/v/2.4.19/stable/,/v/$release/stable/" \
  "The site reports changing plugin versions (v$release, now v2.4.20). The app stays as it is until its next start."
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"flipVersions":null}' "$site/__demo/switches" >/dev/null

# A vault: the first start sets the passphrase on the root build and has it
# typed again on the build it moves to; a later start opens that build
# directly (no root page at all) and asks once, there.
curl -fsS -X POST -H 'Content-Type: application/json' \
  -d "{\"version\":\"$release\"}" "$site/__demo/switches" >/dev/null
want="tallyglass://localhost/v/$release/stable/"
first=$(MODE=vault run_shell vault "$want")
again=$(MODE=vault run_shell vault "$want")
first_asked=$(jq -r 'select(.step == "started") | .asked // "none"' <<<"$first" | tail -n 1)
again_asked=$(jq -r 'select(.step == "started") | .asked // "none"' <<<"$again" | tail -n 1)
again_pages=$(jq -r 'select(.step == "started") | .pages' <<<"$again" | tail -n 1)
if [ "$first_asked" = "set,unlock" ] && [ "$again_asked" = "unlock" ] && [ "$again_pages" = "/v/$release/stable/" ]; then
  echo "ok   - with a vault, a later start opens $want directly and asks for the passphrase once"
else
  echo "FAIL - with a vault: first start asked $first_asked (wanted set,unlock), a later one $again_asked (wanted unlock) over the pages $again_pages; results were:" >&2
  echo "$first" "$again" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "shell version routing: all checks passed"
