#!/usr/bin/env bash
# The two everyday commands:
#   tools/dev.sh run    install what is missing, build, start the demo site, a
#                       second one with alerts to find and the stand-in AI
#                       provider on loopback, and open Tallyglass;
#                       with --wordpress, a real WordPress beside them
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

# The servers cmd_run started. Global, so the exit trap still finds them when
# it runs after cmd_run has returned.
RUN_PIDS=()

stop_run_servers() {
  local p
  for p in "${RUN_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${RUN_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  RUN_PIDS=()
}

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_server <name> <port> <port variable> <ready line prefix> <seconds> <command...>
# Starts a stand-in server and returns once it says it listens, giving up
# after <seconds> without a line; its output keeps going to the terminal.
start_server() {
  local name=$1 port=$2 variable=$3 ready=$4 wait=$5 line fifo fd
  shift 5
  if port_busy "$port"; then
    echo "tools/dev.sh run: port $port on 127.0.0.1 is already in use, so the $name cannot start." >&2
    echo "Stop what listens there (an earlier run?) or pick another port, e.g. $variable=$((port + 100)) tools/dev.sh run" >&2
    return 1
  fi
  fifo=$(mktemp -u /tmp/tgl-run.XXXXXX)
  mkfifo "$fifo"
  "$@" >"$fifo" 2>&1 &
  RUN_PIDS+=($!)
  exec {fd}<"$fifo"
  rm -f "$fifo"
  while IFS= read -r -t "$wait" -u "$fd" line; do
    printf '%s\n' "$line"
    case $line in
      "$ready"*)
        cat <&"$fd" &
        exec {fd}<&-
        return 0
        ;;
    esac
  done
  exec {fd}<&-
  echo "tools/dev.sh run: the $name did not start (see its output above)" >&2
  return 1
}

cmd_run() {
  local wordpress=
  case "${1:-}" in
    "") ;;
    --wordpress) wordpress=1 ;;
    *) echo "usage: tools/dev.sh run [--wordpress]" >&2; return 2 ;;
  esac
  # TGL_RUN_SKIP_BUILD: run what is built already (the run's own test uses it).
  [ -n "${TGL_RUN_SKIP_BUILD:-}" ] || install_and_build
  # However the run ends (the window closed, Ctrl+C, a failure, the terminal
  # closed), the stand-in servers end with it.
  trap stop_run_servers EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  start_server "demo site" "${TGL_DEMO_PORT:-8787}" TGL_DEMO_PORT "DEMO_SITE_JSON " 60 \
    node tools/demo-site/server.mjs --port "${TGL_DEMO_PORT:-8787}"
  # A second demo site whose series spikes, drops, shifts and stops on chosen
  # days, so the Alerts view has something to show at once.
  start_server "alerts demo site" "${TGL_ALERT_DEMO_PORT:-8790}" TGL_ALERT_DEMO_PORT "DEMO_SITE_JSON " 60 \
    node tools/demo-site/server.mjs --port "${TGL_ALERT_DEMO_PORT:-8790}" --seed 99 --alert-demo --label "Alerts Demo"
  if [ -f tools/ai-provider/server.mjs ]; then
    start_server "AI provider" "${TGL_AI_PORT:-8788}" TGL_AI_PORT "AI provider at " 60 \
      node tools/ai-provider/server.mjs --port "${TGL_AI_PORT:-8788}"
  fi
  # Beside the demo site, a throw-away real WordPress with the stand-in
  # plugin (its own MariaDB and PHP's server, in a temporary folder it
  # removes when it ends); it prints its address, an app code, the user and
  # an application password. It says nothing until all of it is up, and it
  # gives MariaDB and PHP's server a minute each to start.
  if [ -n "$wordpress" ]; then
    start_server "WordPress" "${TGL_WP_PORT:-8789}" TGL_WP_PORT "WORDPRESS_JSON " 300 \
      node tests/wordpress/site.mjs --port "${TGL_WP_PORT:-8789}"
  fi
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
  # ctest labels keep the three apart, so a failure names which it was.
  step "C++ unit tests" ctest --test-dir "$BUILD" --output-on-failure --timeout 120 --label-exclude 'fuzz|dev-run'
  step "fuzzing" ctest --test-dir "$BUILD" --output-on-failure --label-regex fuzz
  step "tools/dev.sh run stops its servers" ctest --test-dir "$BUILD" --output-on-failure --label-regex dev-run
  step "C++ format" tools/check-format.sh
  step "C++ lint" tools/check-tidy.sh "$BUILD"
  local unit_dirs=(web/test)
  for d in tools/demo-site/test tools/ai-provider/test; do [ -d "$d" ] && unit_dirs+=("$d"); done
  step "web import check" node_modules/.bin/depcruise --config .dependency-cruiser.cjs web/src
  step "web lint" node_modules/.bin/eslint web tools tests bench shell/bridge.js shell/bridge_world.js
  step "web unit tests" node --test "${unit_dirs[@]}"
  step "browser end-to-end" env TGL_WEB_ROOT="$BUILD/web" node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/*.e2e.mjs
  step "browser against a real WordPress" tests/wordpress/run.sh "$BUILD/web"
  step "shell end-to-end" tests/shell/run.sh "$BUILD/test-shell/tallyglass"
  step "shell version routing" tests/shell/routing.sh "$BUILD/test-shell/tallyglass"
  step "shell Ollama start on redraw" tests/shell/ollama-redraw.sh "$BUILD/test-shell/tallyglass"
  step "shell local model" tests/shell/local-model.sh "$BUILD/test-shell/tallyglass"
  step "shell AI marks and fields" tests/shell/ai-marks.sh "$BUILD/test-shell/tallyglass"
  step "shell follows a dark desktop" tests/shell/dark-mode.sh "$BUILD/tallyglass" "$BUILD/dark-mode-shots"
  step "shell by keyboard" tests/shell/keyboard.sh "$BUILD/test-shell/tallyglass"
  step "shell report to PDF" tests/shell/report.sh "$BUILD/test-shell/tallyglass"
  step "shell notifications and background" tests/shell/notify.sh "$BUILD/test-shell/tallyglass"
  step "shell long page question" tests/shell/question.sh "$BUILD/test-shell/tallyglass"
  step "shell on a German desktop" tests/shell/language.sh "$BUILD/test-shell/tallyglass"
  step "shell after its web process ends" tests/shell/crash.sh "$BUILD/test-shell/tallyglass"
  step "shell against a real WordPress" tests/shell/wordpress.sh "$BUILD/test-shell/tallyglass"
  step "tools/dev.sh run --wordpress stops its WordPress" tests/shell/dev-run-wordpress.sh
  # Every benchmark once in its smallest setting: it must run and print its
  # figures; no time is judged here.
  step "benchmarks run (smoke)" node bench/run.mjs --smoke "$BUILD"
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
  run) shift; cmd_run "$@" ;;
  test) cmd_test ;;
  *) echo "usage: tools/dev.sh run [--wordpress] | test" >&2; exit 2 ;;
esac
