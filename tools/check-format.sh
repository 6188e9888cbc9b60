#!/usr/bin/env bash
# Checks the C++ of the shell, the packer, the C++ tests, the fuzz targets and
# the benchmarks against .clang-format; exits non-zero on any difference.
#   tools/check-format.sh        check, print what differs
#   tools/check-format.sh --fix  rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian 12 ships clang-format 14; other versions lay some lines out differently.
if command -v clang-format-14 >/dev/null 2>&1; then
  FORMAT=clang-format-14
elif command -v clang-format >/dev/null 2>&1; then
  FORMAT=clang-format
else
  echo "check-format: clang-format not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi
echo "check-format: $("$FORMAT" --version)"

shopt -s nullglob
files=(shell/*.cpp shell/*.h shell/core/*.cpp shell/core/*.h bundle/*.cpp bundle/*.h
       tests/cpp/*.cpp tests/cpp/*.h fuzz/*.cpp fuzz/*.h bench/*.cpp)

if [ "${1:-}" = "--fix" ]; then
  "$FORMAT" -i --style=file "${files[@]}"
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi
if "$FORMAT" --dry-run --Werror --style=file "${files[@]}"; then
  echo "check-format: ${#files[@]} files match .clang-format"
else
  echo "check-format: differences above; tools/check-format.sh --fix rewrites the files" >&2
  exit 1
fi
