#!/usr/bin/env bash
# Decides whether a screenshot of the window shows the welcome screen: its
# background is a diagonal gradient from the accent colour (top left) to the
# dark accent (bottom right), with a white card in the middle. A blank window,
# an error page or a crashed web process shows none of that. The card's
# probe sits left of its title, on white whether or not the card carries the
# browser-only install block.
#   welcome-check.sh <screenshot.png> [x y w h of the window, default 0 0 1200 800]
set -euo pipefail
png=$1; x=${2:-0}; y=${3:-0}; w=${4:-1200}; h=${5:-800}
px() { echo "$(/usr/bin/convert "$png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:)"; }
near() { # r g b expected-r expected-g expected-b tolerance
  local d=$(( ($1-$4)*($1-$4) + ($2-$5)*($2-$5) + ($3-$6)*($3-$6) ))
  [ "$d" -le $(( $7 * $7 )) ]
}
read -r r1 g1 b1 < <(px $((x + 4)) $((y + 4)))
read -r r2 g2 b2 < <(px $((x + w - 5)) $((y + h - 5)))
read -r r3 g3 b3 < <(px $((x + w / 2 - 170)) $((y + h / 2)))
echo "welcome-check: top-left $r1,$g1,$b1 bottom-right $r2,$g2,$b2 centre $r3,$g3,$b3"
near "$r1" "$g1" "$b1" 0x3f 0x7d 0xa0 40 || { echo "welcome-check: top-left is not the accent colour"; exit 1; }
near "$r2" "$g2" "$b2" 0x2e 0x6f 0x8e 40 || { echo "welcome-check: bottom-right is not the dark accent"; exit 1; }
near "$r3" "$g3" "$b3" 255 255 255 30 || { echo "welcome-check: no white card in the middle"; exit 1; }
