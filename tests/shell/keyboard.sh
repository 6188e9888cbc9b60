#!/usr/bin/env bash
# Keyboard alone in the desktop program: under Xvfb, xdotool types real keys
# into the test shell (build/test-shell/tallyglass) while keyboard-checks.js
# reports what the page does. Add Your Site opens on Return with focus in its
# first field, Tab goes round inside it, Escape closes it back to the opener;
# the desktop-install block stays hidden; the passphrase form submits on
# Return; Ctrl+K opens the palette and "dark" + Return switches the theme.
#   tests/shell/keyboard.sh build/test-shell/tallyglass
set -uo pipefail
BIN=$(realpath "${1:?usage: keyboard.sh path/to/test-shell/tallyglass}")
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
export TG_TEST_SCRIPT=$HERE/keyboard-checks.js
unset WAYLAND_DISPLAY

DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus xvfb-run -a -s "-screen 0 1280x900x24" \
  "$HERE/keyboard-session.sh" "$BIN" "$WORK"
status=$?
results=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out")
if [ $status -ne 0 ] || [ "$(printf '%s\n' "$results" | grep -c .)" -ne 2 ]; then
  echo "keyboard session failed ($status); shell output:" >&2
  cat "$WORK/shell.out" "$WORK/xdotool.err" >&2 2>/dev/null
  exit 1
fi
printf '%s\n' "$results"

fail=0
expect() {
  local got
  got=$(printf '%s\n' "$results" | jq -r "select(.page == \"$1\") | .$2")
  if [ "$got" != "$3" ]; then
    echo "FAIL $1 page, $2: expected $3, got $got" >&2
    fail=1
  else
    echo "ok   $1 page, $2 = $3"
  fi
}
expect first welcomeInstallHidden true
expect first openedFocus tgl-add-site-url
expect first tabOrder 'tgl-add-otp tgl-add-verify-btn tgl-add-cancel-btn tgl-add-site-url'
expect first closedFocus tgl-get-started-btn
expect first welcomeShown true
expect second setPassFocus tgl-set-pass-1
expect second paletteFocus tgl-palette-input
expect second paletteRole dialog
expect second theme dark
expect second storedTheme dark
exit $fail
