#!/usr/bin/env bash
# Runs inside an Xvfb display with no session bus (see run.sh): nothing on a
# bus can turn a second launch away, so the lock on the data folder must.
# First a running shell holds it; then another process holds it over a
# seeded folder, which the launch must leave exactly as it was.
set -uo pipefail
BIN=$1
WORK=$2/second
mkdir -p "$WORK"

. "$(dirname "$0")/first-shell.sh"
# The lock is taken before the window is built.
wait_for "TG-TEST-HOOKS"
second_rc=0
timeout 60 "$BIN" >"$WORK/second.out" 2>"$WORK/second.err" || second_rc=$?
echo "$second_rc" >"$WORK/second.rc"
kill -USR1 "$first" 2>/dev/null
timeout 60 cat <&3 >>"$WORK/first.out"
wait "$first"
echo $? >"$WORK/first.rc"

# Another holder of the lock, over a profile with a remembered build.
profile=$WORK/held-data/org.tallyglass.tallyglass.dev
mkdir -p "$profile"
printf 'v/2.4.27/stable/' >"$profile/start-build"
exec 9>"$profile/instance.lock"
flock -n 9 || echo "could not take the lock for the test" >"$WORK/held.err"
listing() { (cd "$profile" && find . -printf '%p %y %s %T@\n' | sort); }
listing >"$WORK/before.txt"
held_rc=0
XDG_DATA_HOME=$WORK/held-data timeout 60 "$BIN" 9>&- >"$WORK/held.out" 2>>"$WORK/held.err" || held_rc=$?
echo "$held_rc" >"$WORK/held.rc"
listing >"$WORK/after.txt"
exec 9>&-
