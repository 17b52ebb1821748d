#!/usr/bin/env bash
# The test runs' output (tools/setup.sh's run_ctest), on a small project of
# its own run by the real ctest: one short line per test (no padding dots,
# however long the longest name), the failed test's output and the summary
# kept, and ctest's exit status passed on; a test's hang report comes again
# at the end.
set -euo pipefail
source "${1:?repository root}/tools/setup.sh"
work="$(mktemp -d /tmp/ctest_output.XXXXXX)"
trap 'rm -rf "$work"' EXIT
long="$(printf 'Long%.0s' $(seq 60))"
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(tiny NONE)
enable_testing()
add_test(NAME Short.Passes COMMAND true)
add_test(NAME Suite.${long} COMMAND true)
add_test(NAME Short.Fails COMMAND sh -c "echo the reason it failed; echo 'hang report: waiting in a call'; exit 3")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null
status=0
out="$(cd "$work/build" && run_ctest --output-on-failure -j 1 2>&1)" || status=$?
fail() { echo "$1"; echo "--- output:"; echo "$out"; exit 1; }

[ "$status" -ne 0 ] || fail "a failed test left the status 0"
! grep -q '\.\.\.\.' <<<"$out" || fail "a line is padded with dots"
! grep -qE '^ *Start ' <<<"$out" || fail "a Start line is left"
[ "$(grep -cE '^ +[0-9]+/3  ' <<<"$out")" -eq 3 ] || fail "not one line per test"
grep -qE '^ +1/3  Passed +[0-9.]+ s  Short\.Passes$' <<<"$out" || fail "the first test's line is not as expected"
grep -qE "^ +2/3  Passed +[0-9.]+ s  Suite\.${long}$" <<<"$out" || fail "the long name is not whole"
grep -qE '^ +3/3  \*\*\*Failed +[0-9.]+ s  Short\.Fails$' <<<"$out" || fail "the failure's line is not as expected"
grep -q '^the reason it failed$' <<<"$out" || fail "the failed test's output is lost"
grep -q '67% tests passed, 1 tests failed out of 3' <<<"$out" || fail "the summary is lost"
grep -qE 'Short\.Fails \(Failed\)' <<<"$out" || fail "the list of failed tests is lost"
[ "$(tail -n 1 <<<"$out")" = "hang report: waiting in a call" ] || fail "the hang report is not at the end"

status=0
(set +o pipefail; cd "$work/build" && run_ctest -j 1 >/dev/null 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "without pipefail in the caller, a failed test left the status 0"

out="$(cd "$work/build" && run_ctest -R Passes)" || fail "all passing gave status $?"
echo "one short line per test, failures and summary kept"
