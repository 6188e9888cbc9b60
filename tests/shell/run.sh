#!/usr/bin/env bash
# Shell end-to-end: the real shell program in its test twin (the same sources
# plus the test hooks, build/test-shell/tallyglass) in a real window under
# Xvfb, with a clean data folder, the stand-in `ollama` first on PATH and a
# stand-in default browser. Exits non-zero on any failure.
#
#   tests/shell/run.sh build/test-shell/tallyglass
#
# Rendering runs with WebKitGTK's default hardware-acceleration policy (software
# GL under Xvfb).
set -euo pipefail
. "$(dirname "$0")/lib.sh"

twin_setup shell-e2e "$@"
KEEP=${TG_KEEP_WORK:-}

failures=0
pass() { echo "ok   - $1"; }
fail() { echo "FAIL - $1" >&2; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

cleanup() {
  if [ -s "$WORK/ollama.pid" ]; then kill -KILL "$(cat "$WORK/ollama.pid")" 2>/dev/null || true; fi
  if [ -z "$KEEP" ]; then rm -rf "$WORK"; else echo "work folder kept: $WORK"; fi
}
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null; then
  echo "something already listens on 127.0.0.1:11434; stop it first" >&2
  exit 2
fi

# A clean user: data, cache, config and Downloads all inside the work folder.
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

# The desktop's default browser passes the addresses it is asked to open
# through a pipe, so this script reads them when they come.
mkfifo "$WORK/opened.fifo"
cat >"$WORK/browser.sh" <<SH
#!/bin/sh
# Launched by the shell: let go of its output streams, which the test reads to the end.
exec </dev/null >/dev/null 2>&1
printf '%s\n' "\$1" >"$WORK/opened.fifo"
SH
chmod +x "$WORK/browser.sh"
cat >"$XDG_DATA_HOME/applications/tg-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$WORK/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
# The same for the desktop's file manager.
mkfifo "$WORK/folder.fifo"
cat >"$WORK/files.sh" <<SH
#!/bin/sh
exec </dev/null >/dev/null 2>&1
printf '%s\n' "\$1" >"$WORK/folder.fifo"
SH
chmod +x "$WORK/files.sh"
cat >"$XDG_DATA_HOME/applications/tg-test-files.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test file manager
Exec=$WORK/files.sh %u
MimeType=inode/directory;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=tg-test-browser.desktop
x-scheme-handler/https=tg-test-browser.desktop
inode/directory=tg-test-files.desktop
MIME

export PATH="$ROOT/tools/fake-ollama:$PATH"
export FAKE_OLLAMA_PIDFILE=$WORK/ollama.pid
page_checks "$HERE/page-checks.js" "$WORK/page-checks.js"
export TG_TEST_SCRIPT=$WORK/page-checks.js
unset WAYLAND_DISPLAY

# No session bus: the shell must still start, as a lone instance.
DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus xvfb-run -a -s "-screen 0 1280x900x24" \
  "$HERE/session.sh" "$BIN" "$WORK"
opened=$(timeout 60 head -n 1 "$WORK/opened.fifo" || true)
folder=$(timeout 60 head -n 1 "$WORK/folder.fifo" || true)

result=$(sed -n 's/^TG-TEST-RESULT //p' "$WORK/shell.out" | head -n 1)
if [ -z "$result" ]; then
  echo "the page checks produced no result; shell output:" >&2
  cat "$WORK/shell.out" "$WORK/shell.err" >&2
  exit 1
fi
q() { jq -r "$1" <<<"$result"; }
is() { [ "$(jq "$1" <<<"$result")" = true ]; }

check "the start page is on the asset origin" '[ "$(q .href)" = tallyglass://localhost/index.html ]'
check "the welcome screen shows" '[ "$(q .welcome)" = true ]'
check "the bridge is a frozen, read-only global" \
  '[ "$(q .bridge) $(q .bridgeFrozen) $(q .bridgeWritable)" = "object true false" ]'
check "an unknown command rejects with a plain string" \
  '[ "$(q .unknown.ok) $(q .unknown.type)" = "false string" ] && [ "$(q .unknown.error)" = "unknown command '"'"'no_such_command'"'"'" ]'
check "a host operation name rejects with a plain string" \
  '[ "$(q .hostOperation.ok) $(q .hostOperation.type)" = "false string" ]'
check "page scripts have no channel to the shell" '[ "$(q .channelInPage)" = undefined ]'
check "a frame has neither the channel nor the bridge" \
  '[ "$(q .channelInFrame) $(q .bridgeInFrame)" = "undefined undefined" ]'
check "a call works while the page hooks serialisation" 'is ".hookedCall == {ok: true, value: [\"llama3.2\", \"qwen2.5:7b\"]} or .hookedCall == {ok: true, value: []}"'
check "hooked serialisation sees only the page's own values, never the token" \
  'is "(.hookSaw | length > 0) and all(.hookSaw[]; (test(\"token\") or test(\"[0-9a-f]{64}\")) | not)"'
check "check_ollama finds the tool through which, no server yet" \
  'is ".checkBefore == {ok: true, value: {installed: true, running: false, models: []}}"'
check "start_ollama starts the server and resolves with null" 'is ".start == {ok: true, value: null}"'
check "check_ollama then sees it running with its models" \
  'is ".checkAfter.value == {installed: true, running: true, models: [\"llama3.2\", \"qwen2.5:7b\"]}"'
check "list_ollama_models drops the :latest tag" 'is ".list == {ok: true, value: [\"llama3.2\", \"qwen2.5:7b\"]}"'
check "pulling an unknown model rejects with its message" \
  '[ "$(q .pullMissing.error)" = "Failed to download model '"'"'missing'"'"'" ] && [ "$(q .pullMissing.type)" = string ]'
check "pull without a model is refused" '[ "$(q .pullWithoutModel.ok)" = false ]'
check "pull of an option instead of a model is refused" \
  '[ "$(q .pullOption.error)" = "invalid args \`model\` for command \`pull_ollama_model\`: expected a model name" ]'
check "a message nested too deep is refused with a plain error" \
  'is ".deep == {ok: false, type: \"string\", error: \"bridge message nested too deeply\"}"'
check "the bridge still answers after the deep message" 'is ".afterDeep.ok"'
check "pulling a known model resolves" 'is ".pull == {ok: true, value: null}"'
check "links to other origins leave the window where it was" \
  '[ "$(q .hrefAfterLinks)" = tallyglass://localhost/index.html ]'
check "the shell reported the link sent outside" '[ "$(q .sentOutside)" = http://127.0.0.1:45678/outside-link ]'
check "links to other origins go to the default browser" '[ "$opened" = http://127.0.0.1:45678/outside-link ]'
check "the downloads were saved under their own names" \
  'is ".downloads == [\"tgl-pages-30d.csv\", \"tgl-pages-30d (1).csv\"]"'
check "an export download lands in the Downloads folder" \
  'grep -q "2024-05-01,1" "$HOME/Downloads/tgl-pages-30d.csv"'
check "a second download of the same name does not replace the first" \
  'grep -q "2024-05-01,2" "$HOME/Downloads/tgl-pages-30d (1).csv"'
check "the page names the last file saved, in the Downloads folder" \
  '[ "$(q .savedNotice)" = "Saved tgl-pages-30d (1).csv to Downloads" ] && [ "$(q .openFolderShown)" = true ]'
# GIO hands a local folder over as a path even where the entry takes addresses.
check "Open folder shows the Downloads folder in the file manager" \
  '[ "$folder" = "$HOME/Downloads" ] || [ "$folder" = "file://$HOME/Downloads" ]'
check "the page's confirm() shows as a dialog titled with the program's name, over the window" \
  '[ "$(grep -cE "^WM_NAME\([A-Z_0-9]+\) = \"Tallyglass\"$" "$WORK/questions.txt")" = 3 ] &&
   [ "$(grep -c "^WM_TRANSIENT_FOR(WINDOW): window id" "$WORK/questions.txt")" = 3 ]'
check "Escape answers the question with Cancel, Return with OK" \
  '[ "$(q .confirmAfterEscape) $(q .confirmAfterReturn) $(q .alertAnswered)" = "false true true" ]'
check "website data lives under XDG_DATA_HOME/<app id>" \
  '[ -d "$XDG_DATA_HOME/org.tallyglass.tallyglass.dev" ]'

# The screenshot shows the welcome screen's gradient, not a blank or error
# page: near the top-left corner the accent colour, near the bottom-right the
# dark accent (the window sits at the screen's origin without a window manager).
pixel() { convert "$WORK/screen.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info: 2>/dev/null; }
near() {  # near "r g b" R G B
  local r g b
  read -r r g b <<<"$1"
  [ -n "$r" ] && [ $((r > $2 ? r - $2 : $2 - r)) -le 12 ] && [ $((g > $3 ? g - $3 : $3 - g)) -le 12 ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le 12 ]
}
check "the screenshot shows the gradient's light end at the top left" 'near "$(pixel 8 8)" 0x3f 0x7d 0xa0'
check "the screenshot shows the gradient's dark end at the bottom right" 'near "$(pixel 1190 790)" 0x2e 0x6f 0x8e'

check "the window opens at 1200 x 800" \
  'grep -q "Width: 1200" "$WORK/xwininfo.txt" && grep -q "Height: 800" "$WORK/xwininfo.txt"'
check "the window cannot be made smaller than 360 x 560" \
  'grep -q "program specified minimum size: 360 by 560" "$WORK/xprop.txt"'
check "the window carries the 512 px RGBA icon" 'grep -qx "TG-TEST-ICON 512x512 alpha=1" "$WORK/shell.out"'

check "the server was running until the window closed" '[ "$(cat "$WORK/server-before-close")" = alive ]'
check "closing the window ends the shell with status 0" '[ "$(cat "$WORK/shell.rc")" = 0 ]'
# The server is not this script's child: tail --pid waits for it to end.
server_gone() {
  timeout 30 tail --pid="$(cat "$WORK/ollama.pid")" -f /dev/null && ! (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null
}
check "closing the window killed the server the shell started" server_gone

# One instance per session: a second launch raises the first one's window.
env -u TG_TEST_SCRIPT xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
  "$HERE/single-instance.sh" "$BIN" "$WORK" >"$WORK/single.log" 2>&1 || true
check "a second launch ends with status 0" '[ "$(cat "$WORK/single/second.rc")" = 0 ]'
check "a second launch opens no window of its own" '! grep -q "^TG-TEST-HOOKS" "$WORK/single/second.out"'
check "a second launch raises the running window" '[ "$(cat "$WORK/single/presented")" = yes ]'
check "the first instance then closes with status 0" '[ "$(cat "$WORK/single/first.rc")" = 0 ]'

# Without a session bus only the lock on the data folder keeps a second
# process off it.
env -u TG_TEST_SCRIPT DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus xvfb-run -a -s "-screen 0 1280x900x24" \
  "$HERE/second-process.sh" "$BIN" "$WORK" >"$WORK/second.log" 2>&1 || true
already='is already running with the data folder'
check "without a bus, a second launch beside a running shell ends with status 1 and says why" \
  '[ "$(cat "$WORK/second/second.rc")" = 1 ] && grep -q "^Tallyglass $already $XDG_DATA_HOME/org.tallyglass.tallyglass.dev;" "$WORK/second/second.err"'
check "without a bus, a second launch opens no window of its own" '! grep -q "^TG-TEST-HOOKS" "$WORK/second/second.out"'
check "the first shell then closes with status 0" '[ "$(cat "$WORK/second/first.rc")" = 0 ]'
check "a launch whose data folder another process holds ends with status 1 and says why" \
  '[ "$(cat "$WORK/second/held.rc")" = 1 ] && grep -q "$already" "$WORK/second/held.err"'
check "that launch leaves the data folder exactly as it was" \
  '[ -s "$WORK/second/before.txt" ] && cmp -s "$WORK/second/before.txt" "$WORK/second/after.txt"'

no_display_rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || no_display_rc=$?
check "without a display the shell says why and fails" \
  '[ "$no_display_rc" -ne 0 ] && grep -q "^running the application failed: " "$WORK/nodisplay.err"'

if [ "$failures" -ne 0 ]; then
  echo "$failures shell end-to-end check(s) failed; shell output:" >&2
  cat "$WORK/shell.out" "$WORK/shell.err" >&2
  exit 1
fi
echo "shell end-to-end: all checks passed"
