#!/usr/bin/env bash
# Inside a private session bus and Xvfb for notify.sh: python3-dbusmock's
# notification service (every call it takes logged), then the shell. Each
# line of the service's log and of the shell's output is acted on as it
# comes (both followed with tail -F); the read limit only stops a broken run.
#   notify-session.sh BIN WORK PHASE   (PHASE: alert | quit)
set -uo pipefail
BIN=$1
WORK=$2
PHASE=$3
OUT=$WORK/$PHASE

mkdir -p "$OUT"
: >"$OUT/mock.log"
: >"$OUT/shell.out"
# Debian's Python: the one that has python3-dbusmock (a python3 first on PATH may be another).
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$OUT/mock.log" >"$OUT/mock.out" 2>&1 &
mock_pid=$!
if ! gdbus wait --session --timeout 60 org.freedesktop.Notifications; then
  echo "the notification service did not come up" >&2
  cat "$OUT/mock.out" >&2
  exit 1
fi

"$BIN" >>"$OUT/shell.out" 2>&1 &
shell_pid=$!
exec 3< <(tail -n +1 -F "$OUT/mock.log" "$OUT/shell.out" 2>/dev/null)
tail_pid=$!

# The service says one of its notifications had an action chosen (the mock
# numbers them from 1), as a desktop does when the user clicks one.
invoke() {
  gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    "[<uint32 $1>, <'$2'>]" >>"$OUT/actions.log" 2>&1
  echo "invoked $1 $2" >>"$OUT/steps.log"
}
keys() {
  local win
  win=$(xdotool search --sync --onlyvisible --name '^Tallyglass$' 2>>"$OUT/xdotool.err" | head -n 1)
  # No window manager here: give the window the keyboard directly.
  xdotool windowfocus --sync "$win" 2>>"$OUT/xdotool.err"
  xdotool "$@" 2>>"$OUT/xdotool.err"
  echo "keys $*" >>"$OUT/steps.log"
}

notes=0
listening=
clicked=
# The first notification's body is clicked once the page that stays (the
# build of the site's version, after the first page moved there) listens.
click_first() {
  [ "$notes" -ge 1 ] && [ -n "$listening" ] && [ -z "$clicked" ] && clicked=1 && invoke 1 default
}
while IFS= read -r -t 180 -u 3 line; do
  case "$PHASE:$line" in
    alert:*" Notify "*)
      notes=$((notes + 1))
      printf '%s\n' "$line" >>"$OUT/notify-calls.log"
      click_first
      ;;
    alert:*"TG-STEP listening"*) listening=1; click_first ;;
    # The alert is open: the window's close button, as the window manager sends it.
    alert:*"TG-STEP opened"*) kill -USR1 "$shell_pid" ;;
    # Hidden, still running: the notification clicked again brings it back.
    alert:TG-TEST-HIDDEN*) echo hidden >>"$OUT/steps.log"; invoke 1 default ;;
    # Its Quit ends the program.
    alert:TG-TEST-RESULT*'"step":"done"'*) invoke 1 tgl-quit; break ;;
    quit:*"TG-STEP ready"*) kill -USR1 "$shell_pid" ;;
    # Hidden: a second launch raises it, and Ctrl+Q in it ends the program.
    quit:TG-TEST-HIDDEN*)
      echo hidden >>"$OUT/steps.log"
      "$BIN" >"$OUT/second.out" 2>&1
      echo "second launch $?" >>"$OUT/steps.log"
      ;;
    quit:TG-TEST-PRESENTED*) keys key ctrl+q; break ;;
    *:TG-TEST-ERROR*) break ;;
  esac
done
# The program ends on its own now; one that does not is killed after a while
# and counts as still running.
if timeout 60 tail --pid="$shell_pid" -f /dev/null; then
  wait "$shell_pid"
  echo $? >"$OUT/shell.rc"
else
  echo running >"$OUT/shell.rc"
  kill -KILL "$shell_pid" 2>/dev/null
fi
exec 3<&-
kill "$tail_pid" "$mock_pid" 2>/dev/null
wait "$mock_pid" 2>/dev/null
exit 0
