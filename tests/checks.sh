# The tally of a test script's checks, sourced by the shell tests: check WHAT COMMAND... counts
# the command's success, and prints WHAT when it fails; end_checks prints the counts and fails
# when any check did.
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "failed: $what"; fi
}
end_checks() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
