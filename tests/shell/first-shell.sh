# Sourced by the launch tests: starts the first shell ($BIN) with its output
# on fd 3 through a pipe in $WORK, sets $first to its PID, and defines
# wait_for <line prefix>, which reads that output (copied to first.out)
# until a line starts so; false when the shell ends or 300 s pass first.
mkfifo "$WORK/first.pipe"
"$BIN" >"$WORK/first.pipe" 2>"$WORK/first.err" &
first=$!
exec 3<"$WORK/first.pipe"
wait_for() {
  local line
  while IFS= read -r -t 300 -u 3 line; do
    printf '%s\n' "$line" >>"$WORK/first.out"
    case $line in "$1"*) return 0 ;; esac
  done
  return 1
}
