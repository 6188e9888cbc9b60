#!/bin/bash
# The shell follows the desktop's colour scheme: under Xvfb, with the desktop's
# interface settings in a keyfile, the welcome screen is drawn once with
# color-scheme 'prefer-light' and once with 'prefer-dark'. Each run waits until
# the window shows the welcome background, keeps a screenshot and checks the
# colour of that background: the brand blue in light, the dark slate in dark.
#   tests/shell/dark-mode.sh build/tallyglass [screenshot folder]
set -euo pipefail

BIN=$(realpath "${1:?usage: dark-mode.sh path/to/tallyglass [screenshot folder]}")
OUT=$(realpath -m "${2:-$(mktemp -d)}")
mkdir -p "$OUT"
HERE=$(cd "$(dirname "$0")" && pwd)

# One run: a clean user whose desktop prefers $1, the screenshot as $OUT/$1.png,
# and the welcome background's colour printed as "r g b".
run_mode() {
  local scheme=$1 work
  work=$(mktemp -d)
  mkdir -p "$work/home" "$work/data" "$work/cache" "$work/config/glib-2.0/settings"
  printf "[org/gnome/desktop/interface]\ncolor-scheme='%s'\n" "$scheme" >"$work/config/glib-2.0/settings/keyfile"
  HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config \
    GSETTINGS_BACKEND=keyfile DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus \
    xvfb-run -a -s "-screen 0 1280x900x24" "$HERE/dark-mode-session.sh" "$BIN" "$OUT/$scheme.png" "$work"
  rm -rf "$work"
}

light=$(run_mode prefer-light)
dark=$(run_mode prefer-dark)
echo "prefer-light: background $light ($OUT/prefer-light.png)"
echo "prefer-dark: background $dark ($OUT/prefer-dark.png)"

# Light: the brand gradient's top-left corner starts at the accent #3f7da0.
# Dark: the dark gradient starts at #1d4a61. A few levels of slack for dithering.
near() {
  local got=($1) want=($2)
  for i in 0 1 2; do
    local d=$((got[i] - want[i]))
    [ "${d#-}" -le 6 ] || return 1
  done
}
fail=0
near "$light" "63 125 160" || { echo "light desktop: expected about 63 125 160, got $light" >&2; fail=1; }
near "$dark" "29 74 97" || { echo "dark desktop: expected about 29 74 97, got $dark" >&2; fail=1; }
exit $fail
