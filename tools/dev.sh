#!/usr/bin/env bash
# The two everyday commands:
#   tools/dev.sh run    install what is missing, build, start the demo site and the
#                       stand-in AI provider on loopback, and open Tallyglass
#   tools/dev.sh test   install what is missing, build, and run every test layer;
#                       exits non-zero when any test fails
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${TGL_BUILD_DIR:-$ROOT/build}

install_and_build() {
  tools/install-deps.sh
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

cmd_run() {
  install_and_build
  local pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
  node tools/demo-site/server.mjs --port "${TGL_DEMO_PORT:-8787}" &
  pids+=($!)
  if [ -f tools/ai-provider/server.mjs ]; then
    node tools/ai-provider/server.mjs --port "${TGL_AI_PORT:-8788}" &
    pids+=($!)
  fi
  sleep 1
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$BUILD/tallyglass"
  else
    echo "No display found: serving the web app for a browser instead (Ctrl+C stops)."
    node tools/serve-web.mjs "$BUILD/web" --port "${TGL_WEB_PORT:-8080}"
  fi
}

cmd_test() {
  install_and_build
  local failed=()
  step() {
    local name=$1; shift
    echo "==> $name"
    if "$@"; then echo "==> $name: passed"; else echo "==> $name: FAILED"; failed+=("$name"); fi
  }
  step "C++ unit tests" ctest --test-dir "$BUILD" --output-on-failure --timeout 120
  local unit_dirs=(web/test)
  for d in tools/demo-site/test tools/ai-provider/test; do [ -d "$d" ] && unit_dirs+=("$d"); done
  step "web import check" node_modules/.bin/depcruise --config .dependency-cruiser.cjs web/src
  step "web unit tests" node --test "${unit_dirs[@]}"
  step "browser end-to-end" env TGL_WEB_ROOT="$BUILD/web" node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/*.e2e.mjs
  step "shell end-to-end" tests/shell/run.sh "$BUILD/test-shell/tallyglass"
  step "shell version routing" tests/shell/routing.sh "$BUILD/test-shell/tallyglass"
  step "shell Ollama start on redraw" tests/shell/ollama-redraw.sh "$BUILD/test-shell/tallyglass"
  step "shell local model" tests/shell/local-model.sh "$BUILD/test-shell/tallyglass"
  step "shell follows a dark desktop" tests/shell/dark-mode.sh "$BUILD/tallyglass" "$BUILD/dark-mode-shots"
  if [ -x tools/package.sh ]; then
    step "Debian package" tools/package.sh --check
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
  fi
  echo "All test layers passed."
}

case "${1:-}" in
  run) cmd_run ;;
  test) cmd_test ;;
  *) echo "usage: tools/dev.sh run|test" >&2; exit 2 ;;
esac
