#!/usr/bin/env bash
# Runs a test program as one process with its tests in random order, in a
# temporary folder of its own (TMPDIR), and fails when the program fails or
# leaves a file there or a process behind. Every process the program starts
# inherits TOVI_TEST_RUN (some get a TMPDIR of their own), which is how the
# leftovers are found; they are then stopped and removed, so a failing run
# leaves nothing either.
set -uo pipefail
program=$1
shift
work=$(mktemp -d)
TMPDIR=$work TOVI_TEST_RUN=$work "$program" --gtest_shuffle "$@"
status=$?

leftovers() {
  local process
  for process in /proc/[0-9]*; do
    [ "${process#/proc/}" = $$ ] && continue
    { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "TOVI_TEST_RUN=$work" && echo "${process#/proc/}"
  done
}
# A stopped process may take a moment to exit.
for _ in $(seq 50); do
  processes=$(leftovers)
  [ -z "$processes" ] && break
  sleep 0.1
done
if [ -n "$processes" ]; then
  echo "left running:"
  for pid in $processes; do ps -o pid=,args= -p "$pid"; done
  # shellcheck disable=SC2086
  kill $processes 2>/dev/null
  status=1
fi
if [ -n "$(ls -A "$work")" ]; then
  echo "left in the temporary folder:"
  find "$work" -mindepth 1 -maxdepth 5 | head -40
  status=1
fi
rm -rf "$work"
exit $status
