#!/usr/bin/env bash
# The simulation library builds for an outside user with neither GoogleTest
# nor Google Benchmark: configured with the tests and benchmarks off and both
# packages hidden from CMake, the configure succeeds and fluidsim builds;
# and a build without FLUID_ASSERTS compiles with NDEBUG, one with it
# without.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir" -B "$work/plain" -DFLUID_BUILD_TESTS=OFF -DFLUID_BUILD_BENCHMARKS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; echo "configuring without GoogleTest and Google Benchmark failed"; exit 1; }
cmake --build "$work/plain" --target fluidsim -j "$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log"; echo "fluidsim did not build without the tests"; exit 1; }
[ -f "$work/plain/libfluidsim.a" ] || { echo "no libfluidsim.a at the build folder's top"; exit 1; }
grep -q -- '-DNDEBUG' "$work/plain/compile_commands.json" ||
    { echo "a build without FLUID_ASSERTS keeps the asserts"; exit 1; }

cmake -S "$source_dir" -B "$work/asserts" -DFLUID_BUILD_TESTS=OFF -DFLUID_BUILD_BENCHMARKS=OFF -DFLUID_ASSERTS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure2.log" 2>&1 ||
    { cat "$work/configure2.log"; exit 1; }
if grep -q -- '-DNDEBUG' "$work/asserts/compile_commands.json"; then
    echo "a build with FLUID_ASSERTS=ON compiles with NDEBUG"
    exit 1
fi
echo "fluidsim builds without GoogleTest and Google Benchmark; FLUID_ASSERTS decides NDEBUG"
