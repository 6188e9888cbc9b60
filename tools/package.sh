#!/usr/bin/env bash
# Builds the Debian package tallyglass_<version>_amd64.deb (into build-pkg/).
#   tools/package.sh           build the package
#   tools/package.sh --check   build it, inspect it (dpkg-deb, lintian), install it with apt,
#                              start the installed program under Xvfb, check that it shows
#                              the welcome screen, and remove the package again
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PKG_BUILD=${TGL_PKG_BUILD_DIR:-$ROOT/build-pkg}

tools/install-deps.sh
# A build of its own: no tests, no benchmarks.
cmake -S . -B "$PKG_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTALLYGLASS_TESTS=OFF -DTALLYGLASS_BENCH=OFF >/dev/null
cmake --build "$PKG_BUILD" -j"$(nproc)"
(cd "$PKG_BUILD" && rm -f tallyglass_*.deb && cpack -G DEB >/dev/null)
DEB=$(ls "$PKG_BUILD"/tallyglass_*_amd64.deb)
echo "package: $DEB ($(du -h "$DEB" | cut -f1))"

[ "${1:-}" = "--check" ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }

dpkg-deb --info "$DEB"
contents=$(dpkg-deb --contents "$DEB")
echo "$contents"
for f in ./usr/bin/tallyglass \
         ./usr/share/applications/org.tallyglass.tallyglass.dev.desktop \
         ./usr/share/metainfo/org.tallyglass.tallyglass.dev.metainfo.xml \
         ./usr/share/icons/hicolor/64x64/apps/org.tallyglass.tallyglass.dev.png \
         ./usr/share/icons/hicolor/192x192/apps/org.tallyglass.tallyglass.dev.png \
         ./usr/share/icons/hicolor/512x512/apps/org.tallyglass.tallyglass.dev.png; do
  grep -q " $f\$" <<<"$contents" || fail "missing $f"
done
dpkg-deb --field "$DEB" Depends | grep -q libwebkit2gtk-4.1 || fail "Depends lacks libwebkit2gtk-4.1"
# The shell's translations, and the desktop entry and AppStream file with theirs merged in.
for lang in $(cat po/LINGUAS); do
  grep -q " ./usr/share/locale/$lang/LC_MESSAGES/tallyglass.mo\$" <<<"$contents" || fail "missing the $lang catalogue"
done
unpacked=$(mktemp -d)
dpkg-deb --extract "$DEB" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/org.tallyglass.tallyglass.dev.desktop"
grep -q '^GenericName\[de\]=' "$unpacked/usr/share/applications/org.tallyglass.tallyglass.dev.desktop" ||
  fail "the desktop entry carries no translations"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.tallyglass.tallyglass.dev.metainfo.xml"
grep -q 'xml:lang="ja"' "$unpacked/usr/share/metainfo/org.tallyglass.tallyglass.dev.metainfo.xml" ||
  fail "the AppStream file carries no translations"
rm -rf "$unpacked"

lint=$(lintian --tag-display-limit 0 "$DEB" 2>&1 || true)
echo "lintian:"; echo "${lint:-  (nothing to report)}"
grep -q '^E:' <<<"$lint" && fail "lintian reported errors"
appstreamcli validate --no-net packaging/org.tallyglass.tallyglass.dev.metainfo.xml

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$DEB" >/dev/null
trap 'apt-get remove -y -qq tallyglass >/dev/null 2>&1 || true' EXIT
[ -x /usr/bin/tallyglass ] || fail "/usr/bin/tallyglass not installed"

# Start the installed program on a virtual display and look at its window.
work=$(mktemp -d)
shot="$work/welcome.png"
XDG_DATA_HOME="$work/data" xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  /usr/bin/tallyglass & app=$!
  # The installed program has no test hooks: look at the screen until the
  # welcome screen shows (or the program ends, or a minute of tries is over).
  for _ in $(seq 1 60); do
    kill -0 "$app" 2>/dev/null || break
    /usr/bin/import -window root "$1"
    "$2" "$1" >/dev/null && break
    sleep 1
  done
  kill "$app"; wait "$app" 2>/dev/null || true
' _ "$shot" "$PWD/tests/support/welcome-check.sh"
tests/support/welcome-check.sh "$shot" || fail "the installed program did not show the welcome screen"

apt-get remove -y -qq tallyglass >/dev/null
trap - EXIT
[ ! -e /usr/bin/tallyglass ] || fail "/usr/bin/tallyglass left behind after removal"
dpkg -s tallyglass 2>/dev/null | grep -q '^Status: install ok' && fail "package still installed"
echo "package check: passed"
