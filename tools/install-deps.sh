#!/usr/bin/env bash
# Installs everything Tallyglass needs to build, run and test on Debian 12.
# Idempotent: packages already present are skipped, npm ci runs only when the
# lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(
  build-essential cmake pkg-config git ca-certificates curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth imagemagick x11-utils x11-apps jq fonts-noto-color-emoji fonts-ipafont-gothic dbus-bin dbus-daemon
  poppler-utils python3-dbusmock gettext
  wordpress mariadb-server php-cli php-mysql
  gsettings-desktop-schemas xdotool
  clang libclang-rt-dev
  clang-format-14 clang-tidy-14
  webkit2gtk-driver
  dpkg-dev lintian appstream desktop-file-utils file fakeroot
)

missing=()
# The machine image may carry its own Node.js build; only fall back to Debian's.
command -v npm >/dev/null 2>&1 || PKGS+=(nodejs npm)
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

stamp=node_modules/.tgl-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "install-deps: npm ci"
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
