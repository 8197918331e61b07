# The checks of the shell-driven tests (tests/package/run, tests/container/run).
# Sourced.

failures=0

# check DESCRIPTION COMMAND...: "ok: DESCRIPTION", or "FAILED: DESCRIPTION"
# and the command's output when it fails.
check() {
  local what=$1 output
  shift
  output=$(mktemp)
  if "$@" >"$output" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    cat "$output" >&2
    failures=$((failures + 1))
  fi
  rm -f "$output"
}

# finish_checks NAME: the summary line; exit status 1 when any check failed.
finish_checks() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
