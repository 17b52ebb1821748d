#!/usr/bin/env bash
# Frames per second of the real program under Xvfb at 1024 x 768 with 256
# particles (or POOL): starts a private X server, starts the program in a
# scratch folder with the frame counter preloaded, pours with 22 left clicks
# (each press held across frames), lets the liquid settle, and prints the
# median of the per-second figures, the number of cores, and how many of them
# the program kept busy (its CPU time over the 10 seconds measured).
#
#   bash bench/fps/run_fps.sh [BUILD_DIR] [CORES] [spheres|smooth|surface|recording|exporting] [FIRST_CORE] [POOL] [SCENE]
#
# POOL above 256 chooses that pool in the Lab's "Pool" list (found with the
# build's control_place; a build without it, such as an older one with its
# pool raised in the source, is taken to have the pool already) and pours it
# in bursts of 256 spread by a "Pos. Amp." of 1.5, at four places in turn.
# "spheres" draws faceted spheres ("Smooth spheres" cleared where the Lab has
# it), "smooth" the smooth ones ("Smooth spheres" ticked).
#
# SCENE "Drop", "Dam break" or "Stream" (a build with the Lab's "Scene"
# list) chooses that scene and presses "Start" instead of pouring: the
# measurement then follows the scene from 3 s after its start. "Pour" (the
# default) pours by clicks as above.
#
# CORES limits the run (CPU affinity and llvmpipe threads) to that many cores,
# FIRST_CORE (0 unless given) and the ones after it: on a shared machine, a
# pair of cores no other run is pinned to.
# "surface" then ticks the panel's "Enable" checkbox (under "Marching Cube
# Rendering", at its fixed place in the panel) so that the liquid is drawn as
# the cube-mapped surface ("Cube Mapping" starts ticked) before measuring.
# "recording" types 3000 into "# of Frames :" and presses "Start Recording"
# (both at their fixed places) before measuring, so the figures are those of
# a turntable recording of the spheres; "exporting" does the same with
# "Export with frames" ticked in the Lab first, so that every recorded frame
# also writes the particles beside it.
#
# The program runs in a scratch folder that links the repository's pictures,
# so the frames a recording writes land there and go with it.
set -euo pipefail
REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$REPO_ROOT/build}" && pwd)"
CORES="${2:-$(nproc)}"
MODE="${3:-spheres}"
FIRST_CORE="${4:-0}"
POOL="${5:-256}"
SCENE="${6:-Pour}"
PLACE="$BUILD_DIR/bench/fps/control_place"
RATE_FIELD=(937 355)
POS_AMP_FIELD=(937 52)
ENABLE_CHECKBOX=(796 541)
FRAMES_FIELD=(956 644)
START_RECORDING_BUTTON=(899 684)
PROGRAM="$BUILD_DIR/app/viscofluid"
COUNTER="$BUILD_DIR/bench/fps/libfps_counter.so"
TITLE="Particle-based Viscoelastic Fluid Simulation"
for f in "$PROGRAM" "$COUNTER"; do
    [ -e "$f" ] || { echo "run_fps: $f is missing; build first" >&2; exit 1; }
done

case "$MODE" in spheres|smooth|surface|recording|exporting) ;; *) echo "run_fps: unknown mode $MODE" >&2; exit 1;; esac
scene_item=-1
case "$SCENE" in Pour) ;; Drop) scene_item=1;; "Dam break") scene_item=2;; Stream) scene_item=3;;
    *) echo "run_fps: unknown scene \"$SCENE\" (Pour, Drop, Dam break or Stream)" >&2; exit 1;; esac

work="$(mktemp -d)"
mkdir "$work/run"
ln -s "$REPO_ROOT/images" "$work/run/images"
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of the server's own choosing, reported on a pipe.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" >/dev/null 2>&1 &
x_pid=$!
read -r number <"$work/displayfd"
export DISPLAY=":$number"

cpus="$FIRST_CORE-$((FIRST_CORE + CORES - 1))"
(cd "$work/run" && LP_NUM_THREADS="$CORES" LD_PRELOAD="$COUNTER" \
    exec taskset -c "$cpus" "$PROGRAM" 2>"$work/stderr" >/dev/null) &
app_pid=$!

window=""
for _ in $(seq 200); do
    window="$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "run_fps: no window appeared" >&2; cat "$work/stderr" >&2; exit 1; }
sleep 1

# A click held across frames, as the panel needs to see it.
press() {
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.15
}
type_into() {
    press "$1" "$2"
    for key in $(echo "$3" | sed 's/./& /g; s/\./period/g'); do
        xdotool keydown "$key"
        sleep 0.08
        xdotool keyup "$key"
    done
    xdotool keydown Return; sleep 0.08; xdotool keyup Return
    sleep 0.2
}
lab_has() { [ -x "$PLACE" ] && "$PLACE" "$@" >/dev/null 2>&1; }

if [ "$POOL" -gt 256 ] && lab_has Pool; then
    item=-1
    for i in 0 1 2 3; do
        # The items read 256, 1024, 4096, 16384.
        [ "$((256 << (2 * i)))" -eq "$POOL" ] && item=$i
    done
    [ "$item" -ge 0 ] || { echo "run_fps: no pool of $POOL in the Lab" >&2; exit 1; }
    press $("$PLACE" Pool)
    press $("$PLACE" Pool "$item")
fi
if lab_has "Smooth spheres"; then
    # Ticked by itself for pools above 256.
    if { [ "$MODE" = smooth ] && [ "$POOL" -le 256 ]; } || { [ "$MODE" != smooth ] && [ "$POOL" -gt 256 ]; }; then
        press $("$PLACE" "Smooth spheres")
    fi
elif [ "$MODE" = smooth ]; then
    echo "run_fps: this build has no smooth spheres" >&2; exit 1
fi

if [ "$scene_item" -ge 0 ]; then
    lab_has Scene || { echo "run_fps: this build has no \"Scene\" list" >&2; exit 1; }
    press $("$PLACE" Scene)
    press $("$PLACE" Scene "$scene_item")
    press $("$PLACE" Start)
elif [ "$POOL" -le 256 ]; then
    # 22 bursts of 12 empty the pool of 256.
    for _ in $(seq 22); do press 512 384; done
else
    type_into "${POS_AMP_FIELD[@]}" 1.5
    type_into "${RATE_FIELD[@]}" 256
    places=("300 300" "600 300" "300 500" "600 500")
    for n in $(seq 0 $((POOL / 256 - 1))); do press ${places[$((n % 4))]}; done
fi
if [ "$MODE" = surface ]; then
    xdotool mousemove --window "$window" "${ENABLE_CHECKBOX[@]}" mousedown 1
    sleep 0.2
    xdotool mouseup 1
fi
if [ "$MODE" = exporting ]; then
    lab_has "Export with frames" || { echo "run_fps: this build has no \"Export with frames\"" >&2; exit 1; }
    press $("$PLACE" "Export with frames")
fi
if [ "$MODE" = recording ] || [ "$MODE" = exporting ]; then
    # Each press is held across frames: the panel sees only held buttons and keys.
    xdotool mousemove --window "$window" "${FRAMES_FIELD[@]}" mousedown 1
    sleep 0.2
    xdotool mouseup 1
    for key in 3 0 0 0 Return; do
        xdotool keydown "$key"
        sleep 0.1
        xdotool keyup "$key"
    done
    xdotool mousemove --window "$window" "${START_RECORDING_BUTTON[@]}" mousedown 1
    sleep 0.2
    xdotool mouseup 1
    for _ in $(seq 100); do [ -e "$work/run/shots/image00001.png" ] && break; sleep 0.1; done
    [ -e "$work/run/shots/image00001.png" ] || { echo "run_fps: the recording did not start" >&2; cat "$work/stderr" >&2; exit 1; }
fi
sleep 3

# CPU time of the program (all its threads), in clock ticks.
cpu_ticks() { sed 's/^.*) //' "/proc/$app_pid/stat" | awk '{print $12 + $13}'; }
start_line=$(wc -l <"$work/stderr")
start_ticks=$(cpu_ticks)
sleep 10
busy="$(awk -v t="$(( $(cpu_ticks) - start_ticks ))" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz / 10}')"
figures="$(tail -n +"$((start_line + 1))" "$work/stderr" | awk '/^fps /{print $2}')"
[ -n "$figures" ] || { echo "run_fps: no figures" >&2; cat "$work/stderr" >&2; exit 1; }
median="$(echo "$figures" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')"
if [ "$MODE" = recording ] || [ "$MODE" = exporting ]; then
    written=$(find "$work/run/shots" -name 'image*.png' | wc -l)
    [ "$written" -lt 3000 ] || echo "run_fps: the recording ended before the measurement did" >&2
    if [ "$MODE" = exporting ] && [ -z "$(find "$work/run/shots" -name 'particles*.ply' | head -1)" ]; then
        echo "run_fps: no particles were written beside the frames" >&2; exit 1
    fi
fi
echo "$MODE, $POOL particles, $SCENE, 1024 x 768: median $median fps over $(echo "$figures" | wc -l) seconds" \
     "($(echo $figures | tr '\n' ' '))"
echo "cores used: $CORES of $(nproc) (nproc), $cpus; the program kept $busy cores busy on average"
