#!/usr/bin/env bash
# The build's progress lines (tools/setup.sh's build_all), with a stand-in
# for cmake that stays silent for twice a progress line's interval while it
# configures, and compiles as long: the script goes on saying
# "configuring", then names what is compiled, and ends with the build's
# status; a failed build shows its log. Each phase outlasts the interval by
# 3 s, so a loaded machine (the sanitizers' tests run beside this one) still
# sees a line in each.
set -euo pipefail
root="${1:?repository root}"
work="$(mktemp -d /tmp/build_progress.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
if [ "$1" = -S ]; then sleep 6; exit 0; fi
echo "[ 50%] Building CXX object sim/CMakeFiles/fluidsim.dir/step.cpp.o"
sleep 6
if [ -n "${FAIL_BUILD:-}" ]; then echo "step.cpp:1: error: the reason it failed"; exit 2; fi
echo "[100%] Built target fluidsim"
FAKE
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"
fail() { echo "$1"; echo "--- output:"; echo "$out"; exit 1; }
# As the scripts call it: in a shell of its own that stops at the first
# failing command (a call in a condition here would not stop).
build() { bash -c 'set -euo pipefail; source "$1/tools/setup.sh"; build_all "$2"' build "$root" "$1"; }

status=0
out="$(build "$work/build" 2>&1)" || status=$?
[ "$status" -eq 0 ] || fail "a build that succeeded gave status $status"
grep -q ': configuring$' <<<"$out" || fail "no progress line while configuring"
grep -q ': \[ 50%\] compiling sim/step.cpp$' <<<"$out" || fail "no progress line naming what is compiled"

status=0
out="$(FAIL_BUILD=1 build "$work/failing" 2>&1)" || status=$?
[ "$status" -ne 0 ] || fail "a failed build gave status 0"
grep -q 'the reason it failed' <<<"$out" || fail "the failed build's log is not shown"
grep -q '^build failed (full log: ' <<<"$out" || fail "no line says the build failed"
echo "progress while configuring and compiling, status and log kept"
