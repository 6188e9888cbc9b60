#!/bin/bash
# Inside Xvfb: starts the shell, waits until its window's top-left corner
# shows a colour (both welcome backgrounds are blues; the screen, the window
# and a page not yet drawn are greys), screenshots the screen to $2,
# prints that corner's colour as "r g b" and ends the shell it started.
set -uo pipefail
BIN=$1 SHOT=$2 WORK=$3

"$BIN" >"$WORK/shell.out" 2>"$WORK/shell.err" &
pid=$!

corner() {
  import -window root "$SHOT.tmp.png" 2>/dev/null || return 1
  convert "$SHOT.tmp.png" -format '%[fx:int(255*p{8,8}.r)] %[fx:int(255*p{8,8}.g)] %[fx:int(255*p{8,8}.b)]' info:
}

colour=""
# The page paints its welcome background once start-up is done; each look is
# one screenshot, so this waits on the screen itself (at most ~600 looks).
for _ in $(seq 1 600); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the shell ended early:" >&2
    cat "$WORK/shell.err" >&2
    exit 1
  fi
  colour=$(corner) || continue
  read -r r g b <<<"$colour"
  hi=$(printf '%s\n' "$r" "$g" "$b" | sort -n | tail -1)
  lo=$(printf '%s\n' "$r" "$g" "$b" | sort -n | head -1)
  [ $((hi - lo)) -gt 20 ] || continue
  # Two equal looks in a row: the gradient is painted, not still fading in.
  again=$(corner) || continue
  [ "$again" = "$colour" ] && break
done
mv "$SHOT.tmp.png" "$SHOT"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "$colour"
