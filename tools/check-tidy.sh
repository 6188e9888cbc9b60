#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) on the pure C++ core, shell/core/,
# with the compile commands of a configured build; exits non-zero on any finding.
#   tools/check-tidy.sh [build dir]   (default: $TGL_BUILD_DIR or build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${TGL_BUILD_DIR:-build}}

# Debian 12 ships clang-tidy 14; the check list is written for it.
if command -v clang-tidy-14 >/dev/null 2>&1; then
  TIDY=clang-tidy-14
elif command -v clang-tidy >/dev/null 2>&1; then
  TIDY=clang-tidy
else
  echo "check-tidy: clang-tidy not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "check-tidy: $BUILD/compile_commands.json missing; configure the build first (cmake -S . -B $BUILD)" >&2
  exit 2
fi
echo "check-tidy: $("$TIDY" --version | grep -i version | head -n 1)"

files=(shell/core/*.cpp)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# One file per run, as many runs as cores; xargs exits non-zero when any run does.
# The per-file count of warnings from system headers, which are not shown, is noise.
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 1 "$TIDY" -p "$BUILD" --quiet >"$out" 2>&1 || status=$?
grep -v 'warnings\? generated\.$' "$out" || true
if [ "$status" -ne 0 ]; then
  echo "check-tidy: findings above" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files, no findings"
