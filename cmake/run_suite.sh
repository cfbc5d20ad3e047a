#!/bin/bash
# Runs one ctest entry: a test program with its arguments.
#
# Under load, LeakSanitizer's own tracer thread now and then crashes while it checks for leaks as a
# process ends ("Tracer caught signal 11"), after every test has passed; it happens in programs that
# load Mesa. That is a fault of the sanitizer run, not of the tests, and no leak check took place.
# So in that one case the program runs once more, and the second run's result (its leak check
# included) is the entry's result. Any other failure is reported as it is.
set -u
log=$(mktemp "${TMPDIR:-/tmp}/veyra-suite.XXXXXX")
trap 'rm -f "$log"' EXIT

"$@" > >(tee "$log") 2>&1
status=$?
wait
if [[ $status -ne 0 ]] && grep -q "Tracer caught signal" "$log" &&
   grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
  echo "run_suite.sh: LeakSanitizer's tracer crashed as the program ended, so no leak check was made; running it again"
  "$@" 2>&1
  status=$?
fi
exit $status
