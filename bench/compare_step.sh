#!/usr/bin/env bash
# The step benchmark of this tree side by side with an older build of the
# simulation library: bench/step_bench.cpp is compiled once more against
# OLD_BUILD's libfluidsim.a and headers, and the two programs run in turn,
# ROUNDS times each, so that both meet the same load of a shared machine.
#
#   bash bench/compare_step.sh OLD_BUILD [BUILD_DIR] [ROUNDS] [SIZE...]
#
# OLD_BUILD is the build folder of the older tree (for instance a worktree
# of an earlier commit, built with cmake); BUILD_DIR defaults to build.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
old="$(cd "${1:?usage: compare_step.sh OLD_BUILD [BUILD_DIR] [ROUNDS] [SIZE...]}" && pwd)"
new="$(cd "${2:-$repo/build}" && pwd)"
rounds="${3:-3}"
shift $(($# < 3 ? $# : 3))

includes=()
for layer in core surface sim; do includes+=(-I "$old/include/$layer"); done
# The older headers come first; bench/resting_drop.h is this tree's.
g++ -std=c++17 -O2 -ffp-contract=off -DNDEBUG "${includes[@]}" -I "$repo" "$repo/bench/step_bench.cpp" \
    "$old/libfluidsim.a" -pthread -o "$new/bench/step_bench_old"

for ((round = 1; round <= rounds; ++round)); do
    echo "== round $round: old library ($old)"
    "$new/bench/step_bench_old" 1 "$@"
    echo "== round $round: this tree ($new)"
    "$new/bench/step_bench" 1 "$@"
done
