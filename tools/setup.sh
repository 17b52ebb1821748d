# Shared by tools/run and tools/test: installs the Debian packages that are
# missing (quietly; nothing is fetched when all are present) and builds.
# Sourced, not run.

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$REPO_ROOT/build"

BUILD_PACKAGES=(g++ make cmake pkg-config libgtest-dev libbenchmark-dev
                libgl1-mesa-dri libglu1-mesa-dev freeglut3-dev libimgui-dev libstb-dev
                libjpeg-dev libpng-dev zlib1g-dev libx11-dev)
TEST_PACKAGES=(xvfb xauth xdotool)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing ${missing[*]} ..."
    "${sudo[@]}" apt-get update -qq >/dev/null || { echo "apt-get update failed" >&2; return 1; }
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null || { echo "could not install: ${missing[*]}" >&2; return 1; }
}

build_all() {
    mkdir -p "$BUILD_DIR"
    local log="$BUILD_DIR/build.log"
    if ! { cmake -S "$REPO_ROOT" -B "$BUILD_DIR" && cmake --build "$BUILD_DIR" -j "$(nproc)"; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "build failed (full log: $log)" >&2
        return 1
    fi
}
