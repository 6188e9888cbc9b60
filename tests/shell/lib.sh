# What the shell's end-to-end scripts share, sourced by them: the test twin's
# path from the arguments, a work folder, the demo site, the page checks'
# script and the checks' verdicts.

# twin_setup NAME "$@": the one argument is the test twin; sets BIN, HERE,
# ROOT and WORK (a fresh folder under /tmp named for the script).
twin_setup() {
  local name=$1
  shift
  if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <path to the test twin of the tallyglass binary>" >&2
    exit 2
  fi
  BIN=$(realpath "$1")
  HERE=$(cd "$(dirname "$0")" && pwd)
  ROOT=$(cd "$HERE/../.." && pwd)
  WORK=$(mktemp -d "/tmp/tg-$name.XXXXXX")
  demo_pid=
  failures=0
}

# The work folder goes unless TG_KEEP_WORK is set.
# A home of the run's own under the work folder: the twin's profile,
# downloads and settings start empty and go with the folder.
fresh_home() {
  mkdir -p "$WORK/home" "$WORK/data" "$WORK/cache" "$WORK/config"
  export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache XDG_CONFIG_HOME=$WORK/config
}

drop_work() {
  [ -n "${TG_KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
}

# start_demo_site [server options]: the demo site on a free port; returns
# once it says where it listens and sets site and credentials (its output in
# $WORK/demo.out). stop_demo_site ends it.
start_demo_site() {
  local line demo=
  mkfifo "$WORK/demo.pipe"
  node "$ROOT/tools/demo-site/server.mjs" --port 0 "$@" >"$WORK/demo.pipe" 2>&1 &
  demo_pid=$!
  exec 4<"$WORK/demo.pipe"
  while IFS= read -r -t 60 -u 4 line; do
    printf '%s\n' "$line" >>"$WORK/demo.out"
    case $line in "DEMO_SITE_JSON "*) demo=${line#DEMO_SITE_JSON }; break ;; esac
  done
  cat <&4 >>"$WORK/demo.out" &
  exec 4<&-
  [ -n "$demo" ] || { echo "the demo site did not start" >&2; cat "$WORK/demo.out" >&2; exit 1; }
  site=$(jq -r .url <<<"$demo")
  credentials=$(printf '%s:%s' "$(jq -r .user <<<"$demo")" "$(jq -r .appPassword <<<"$demo")" | base64 -w0)
}

stop_demo_site() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
}

# page_checks SOURCE DEST [sed expressions]: the page's checks as the twin
# runs them (TG_TEST_SCRIPT): the shared helpers, then SOURCE with the demo
# site's address and credentials (and whatever else is given) filled in.
page_checks() {
  local source=$1 dest=$2
  shift 2
  cat "$HERE/checks-prelude.js" "$source" |
    sed -e "s|__SITE__|${site:-}|" -e "s|__CREDENTIALS__|${credentials:-}|" "$@" >"$dest"
}

# check NAME CONDITION: CONDITION is evaluated; a failure is counted.
check() {
  if eval "$2"; then echo "ok   - $1"; else echo "FAIL - $1" >&2; failures=$((failures + 1)); fi
}

# run_until_done [ON_LINE]: runs the twin ($BIN) under Xvfb, both output
# streams read through one pipe a line at a time into $WORK/shell.out, until
# the page reports its last step ("done") or an error, the shell ends, or
# three minutes pass without a line. ON_LINE, a command, runs for each line
# as it arrives, with the line in $line, the twin's process id in $pid and,
# for a "TG-STEP <name>" line, the name in $step (else it is empty), so a
# step is acted on when its line arrives. A twin that does not close when
# asked is killed. Sets result to the page's last result, or fails.
run_until_done() {
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    WORK=$2
    mkfifo "$WORK/shell.pipe"
    "$1" >"$WORK/shell.pipe" 2>&1 & pid=$!
    exec 3<"$WORK/shell.pipe"
    while IFS= read -r -t 180 -u 3 line; do
      printf "%s\n" "$line" >>"$WORK/shell.out"
      step=
      [[ $line == *"TG-STEP "* ]] && step=${line##*TG-STEP }
      [[ -n $3 ]] && eval "$3"
      [[ $line == TG-TEST-ERROR* || ( $line == TG-TEST-RESULT* && $line == *"\"step\":\"done\""* ) ]] && break
    done
    kill -USR1 "$pid" 2>/dev/null
    timeout 60 cat <&3 >>"$WORK/shell.out"
    # A window still busy (a dialog laying out a long text) never closes.
    timeout 30 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  ' _ "$BIN" "$WORK" "${1:-}"
  result=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out" | grep '"step":"done"' | head -n 1)
  if [ -z "$result" ]; then
    echo "the page checks produced no result; shell output:" >&2
    cat "$WORK/shell.out" >&2
    exit 1
  fi
}
