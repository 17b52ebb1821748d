# Shared by tools/run, tools/test and tools/sanitize: installs the Debian
# packages that are missing (quietly; nothing is fetched when all are
# present), builds, and starts an X server for the window tests. Sourced, not
# run.

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$REPO_ROOT/build"          # tools/test: asserts on, with the tests
RUN_BUILD_DIR="$REPO_ROOT/build-run"  # tools/run: asserts off, the program and the benchmarks

BUILD_PACKAGES=(g++ make cmake pkg-config libgtest-dev libbenchmark-dev
                libgl1-mesa-dri libglu1-mesa-dev freeglut3-dev libimgui-dev libstb-dev
                libjpeg-dev libpng-dev zlib1g-dev libisal-dev libx11-dev)
TEST_PACKAGES=(xvfb xauth xdotool)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing ${missing[*]} (first the package lists) ..."
    "${sudo[@]}" apt-get update -qq >/dev/null || { echo "apt-get update failed" >&2; return 1; }
    # One line per package as it is set up, so a long install shows progress.
    { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" || echo "apt-get install failed"; } 2>&1 |
        { grep --line-buffered -E '^(Setting up|E:|apt-get install failed)' || true; } | sed -u 's/^Setting up /  set up /'
    for p in "${missing[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            { echo "could not install $p" >&2; return 1; }
    done
}

# Window tests need an X server: starts a private Xvfb when DISPLAY names
# none, and stops it when the calling script ends. -noreset: an X server
# resets itself whenever its last client leaves, and a test starting at that
# moment cannot connect; the tests start and end one after another.
start_x_server_unless_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    export DISPLAY=":$n"
}

# Builds into BUILD_DIR (default: build/ of the repository; a second argument
# names another, with extra CMake options after it). The compiler's output
# goes to build.log and is shown only when the build fails; while a build
# takes more than a moment, a line every few seconds says how far it is and
# what it is compiling, so a first build (about 15 s on many cores, a few
# minutes on two) never looks hung. An up-to-date build prints nothing.
build_all() {
    local dir="${1:-$BUILD_DIR}"
    shift || true
    mkdir -p "$dir"
    local log="$dir/build.log"
    { cmake -S "$REPO_ROOT" -B "$dir" "$@" && cmake --build "$dir" -j "${JOBS:-$(nproc)}"; } >"$log" 2>&1 &
    # Every 3 s by the clock, not by counting naps: on a loaded machine a
    # nap of 0.2 s takes longer, and a count would space the lines out.
    local pid=$! said=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        if [ $((SECONDS - said)) -ge 3 ] && kill -0 "$pid" 2>/dev/null; then
            said=$SECONDS
            # Before the first step (cmake still configuring) grep finds
            # nothing, which must not end the script.
            local last
            last="$({ grep -E '^\[ *[0-9]+%\]' "$log" || true; } | tail -n 1 | sed -E 's/Building CXX object ([^ ]*)CMakeFiles\/[^/]*\.dir\//compiling \1/; s/\.o$//')"
            echo "building in ${dir#"$REPO_ROOT"/}/: ${last:-configuring}" >&2
        fi
    done
    if ! wait "$pid"; then
        cat "$log" >&2
        echo "build failed (full log: $log)" >&2
        return 1
    fi
}

# CTest's progress, one short line per test: the "Start" lines go, and a
# result line loses the test number and the dots that pad every name to the
# longest one (a few hundred characters), becoming
#     12/333  Passed     0.46 s  Lab.ResetEmptiesTheScene
# A parameterised test's "# GetParam() = X" goes too: its name ends in X.
# Everything else (a failed test's output, the summary) passes unchanged.
# Reads standard input; meant at the end of a pipe from ctest, whose exit
# status the caller keeps with pipefail.
tidy_ctest_output() {
    awk '
        /^ *Start +[0-9]+: / { next }
        match($0, /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /) {
            head = substr($0, 1, RLENGTH); rest = substr($0, RLENGTH + 1)
            sub(/^ */, "", head); split(head, part, " ")
            if (match(rest, / \.+ *[A-Za-z*]/)) {
                name = substr(rest, 1, RSTART - 1); result = substr(rest, RSTART); sub(/^ \.+ */, "", result)
                sub(/  # GetParam\(\) = .*$/, "", name)
                seconds = ""
                if (match(result, / +[0-9.]+ sec$/)) {
                    seconds = substr(result, RSTART); result = substr(result, 1, RSTART - 1)
                    sub(/^ +/, "", seconds); sub(/ sec$/, " s", seconds)
                }
                printf "%9s  %-9s %9s  %s\n", part[1], result, seconds, name
                fflush(); next
            }
        }
        { print; fflush() }'
}

# ctest with the given options, its progress tidied as above; its own exit
# status (non-zero when a test failed). When a test failed, the lines in
# which an end-to-end test said where it was waiting, near its time limit or
# on a program that would not end ("hang report: ..."), come again after the
# summary, where a reader of the output's end finds them.
run_ctest() {
    # ctest's own status, with or without pipefail in the caller.
    local status=0
    ctest "$@" | tidy_ctest_output && status="${PIPESTATUS[0]}" || status="${PIPESTATUS[0]}"
    if [ "$status" -ne 0 ] && grep -q '^hang report:' Testing/Temporary/LastTest.log 2>/dev/null; then
        echo "Where end-to-end tests were waiting (near their time limit, or on a program that would not end):"
        grep '^hang report:' Testing/Temporary/LastTest.log
    fi
    return "$status"
}
