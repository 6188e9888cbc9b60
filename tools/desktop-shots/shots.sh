#!/usr/bin/env bash
# README screenshots of the desktop program on a German desktop (a locale made
# with localedef, LANG and LANGUAGE=de) under Xvfb, with dunst drawing its
# notifications: the welcome, the program's own question dialog and a
# notification. Not a test: it draws what a user sees.
#
#   tools/desktop-shots/shots.sh build/test-shell/tallyglass docs
set -euo pipefail
if [ -z "${TG_SHOTS_BUS:-}" ]; then exec dbus-run-session -- env TG_SHOTS_BUS=1 "$0" "$@"; fi
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/shell/lib.sh"
OUTDIR=$(realpath "$2")
twin_setup desktop-shots "$1"
HERE=$ROOT/tests/shell
cleanup() { drop_work; }
trap cleanup EXIT

fresh_home
mkdir -p "$WORK/locale"
localedef -i de_DE -f UTF-8 "$WORK/locale/de_DE.UTF-8"
cat "$HERE/checks-prelude.js" "$ROOT/tools/desktop-shots/shots-checks.js" >"$WORK/checks.js"
export TG_TEST_SCRIPT=$WORK/checks.js OUTDIR
unset WAYLAND_DISPLAY
# dunst's look: the program's window beside it is 1280 wide.
cat >"$WORK/dunstrc" <<'RC'
[global]
    font = Cantarell 11
    width = 380
    offset = 16x16
    origin = top-right
    frame_width = 1
    frame_color = "#8a8f98"
    background = "#ffffff"
    foreground = "#1e2430"
[urgency_normal]
    background = "#ffffff"
    foreground = "#1e2430"
    timeout = 0
RC
# Like tests/shell/lib.sh's run_until_done, with each step's screenshot taken
# as its line arrives.
export LOCPATH=$WORK/locale LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL=
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  WORK=$2
  mkfifo "$WORK/shell.pipe"
  "$1" >"$WORK/shell.pipe" 2>&1 & pid=$!
  exec 3<"$WORK/shell.pipe"
  while IFS= read -r -t 180 -u 3 line; do
    printf "%s\n" "$line" >>"$WORK/shell.out"
    eval "$3"
    [[ $line == TG-TEST-RESULT* && $line == *"\"step\":\"done\""* ]] && break
  done
  kill -USR1 "$pid" 2>/dev/null
  timeout 60 cat <&3 >>"$WORK/shell.out"
  timeout 30 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null
' _ "$BIN" "$WORK" '
  shoot() { import -window root -crop 1200x800+0+0 +repage "$OUTDIR/$1" 2>>"$WORK/import.err"; }
  ack() {
    win=$(xdotool search --sync --onlyvisible --name "^Tallyglass$" 2>>"$WORK/xdotool.err" | head -n 1)
    xdotool windowfocus --sync "$win" key F8 2>>"$WORK/xdotool.err"
  }
  case $line in
    *"TG-STEP shot-welcome"*) dunst -config "$WORK/dunstrc" >>"$WORK/dunst.out" 2>&1 &
      gdbus wait --session --timeout 30 org.freedesktop.Notifications
      shoot desktop-de.png; ack ;;
    "TG-TEST-QUESTION "*) shoot dialog-de.png
      xdotool windowfocus --sync "${line#TG-TEST-QUESTION }" key Escape 2>>"$WORK/xdotool.err" ;;
    *"TG-STEP shot-notified"*)
      xdotool search --sync --classname dunst >/dev/null 2>>"$WORK/xdotool.err"
      # dunst maps its window before it has drawn into it.
      sleep 0.5
      import -window root "$WORK/full.png" && convert "$WORK/full.png" -crop 440x160+840+0 +repage "$OUTDIR/notification-de.png"
      ack ;;
  esac'
grep "^TG-TEST-RESULT" "$WORK/shell.out"
