#!/usr/bin/env bash
# Shell end-to-end for the chat's "Use a local model": the shell's test twin
# on a fresh profile holding the demo site and no AI provider, the stand-in
# `ollama` first on PATH. Once with a model installed (it is taken), once
# with none (a small one is downloaded with progress); each time one question
# is asked and the answer's one invented figure must be marked.
#
#   tests/shell/local-model.sh build/test-shell/tallyglass
set -euo pipefail
. "$(dirname "$0")/lib.sh"
twin_setup local-model-e2e "$@"

stop_ollama() {
  if [ -s "$WORK/ollama.pid" ]; then kill -KILL "$(cat "$WORK/ollama.pid")" 2>/dev/null || true; fi
  rm -f "$WORK/ollama.pid"
}
cleanup() {
  stop_ollama
  stop_demo_site
  drop_work
}
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null; then
  echo "something already listens on 127.0.0.1:11434; stop it first" >&2
  exit 2
fi

start_demo_site
# A plugin version without a build of its own keeps the page where it starts.
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"version":"2.4"}' "$site/__demo/switches" >/dev/null
sed -e "s|__SITE__|$site|" -e "s|__CREDENTIALS__|$credentials|" "$HERE/local-model-checks.js" >"$WORK/checks.js"

# One run of the shell on a fresh profile until the checks report; prints
# their last result.
run_shell() {
  local case_dir=$WORK/$1
  mkdir -p "$case_dir/home" "$case_dir/data" "$case_dir/cache" "$case_dir/config"
  HOME=$case_dir/home XDG_DATA_HOME=$case_dir/data XDG_CACHE_HOME=$case_dir/cache \
    XDG_CONFIG_HOME=$case_dir/config TG_TEST_SCRIPT=$WORK/checks.js \
    PATH="$ROOT/tools/fake-ollama:$PATH" FAKE_OLLAMA_PIDFILE=$WORK/ollama.pid \
    xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
      # Output lines are read as they come; the end of the output (the
      # shell gone) ends the wait too. Three minutes without a line fail it.
      mkfifo "$2/shell.pipe"
      "$1" >"$2/shell.pipe" 2>"$2/shell.err" & pid=$!
      exec 3<"$2/shell.pipe"
      while IFS= read -r -t 180 -u 3 line; do
        printf "%s\n" "$line" >>"$2/shell.out"
        [[ $line == TG-TEST-ERROR* || ( $line == TG-TEST-RESULT* && $line == *"\"step\":\"done\""* ) ]] && break
      done
      kill -USR1 "$pid" 2>/dev/null
      timeout 60 cat <&3 >>"$2/shell.out"
      wait "$pid" 2>/dev/null || true
    ' _ "$BIN" "$case_dir"
  # Another program's server on the port would have answered instead.
  if [ ! -s "$WORK/ollama.pid" ]; then echo "FAIL - $1: the shell did not start the stand-in ollama" >&2; fi
  stop_ollama
  grep -E '^TG-TEST-ERROR' "$case_dir/shell.out" >&2 || true
  sed -n 's/^TG-TEST-RESULT //p' "$case_dir/shell.out" | tail -n 1
}

failures=0
check() {  # check <name> <jq test> <result>
  if [ "$(jq "$2" <<<"$3" 2>/dev/null)" = true ]; then
    echo "ok   - $1"
  else
    echo "FAIL - $1; result: $3" >&2
    failures=$((failures + 1))
  fi
}
SUFFIX=$'\n\nConversions rose to 7,777.'

installed=$(FAKE_OLLAMA_REPLY_SUFFIX=$SUFFIX run_shell installed)
check "without a provider the chat offers a local model" '.offered == "Use a local model"' "$installed"
check "the first installed model is saved as the provider" \
  '.provider.endpoint == "http://localhost:11434/v1/chat/completions" and .provider.model == "llama3.2" and .provider.apiKey == ""' "$installed"
check "the header says questions stay local" '.badge == "Local"' "$installed"
check "the answer's invented figure alone is marked" \
  '.marked == ["7,777"] and .count == ["1 figure could not be found in the data sent to the assistant."]' "$installed"
check "the answer names this computer as where it was asked" '.sentTo == ["Sent to: this computer"]' "$installed"

none=$(FAKE_OLLAMA_MODELS= FAKE_OLLAMA_REPLY_SUFFIX=$SUFFIX run_shell none)
check "with no model installed a small one is offered" '.downloadOffer == "Download llama3.2:1b (about 1.3 GB)"' "$none"
check "its download shows progress up to the end" '.progress == ["0", "0.25", "0.5", "0.75", "1"]' "$none"
check "the downloaded model is saved as the provider" '.provider.model == "llama3.2:1b" and .badge == "Local"' "$none"
check "its answer's invented figure alone is marked" '.marked == ["7,777"]' "$none"

[ "$failures" -eq 0 ] || exit 1
echo "shell local model: all checks passed"
