// Scenes that fill the pool at once: a ball dropped onto the floor, a block
// released in a corner of the tank (a dam break), and a steady stream poured
// from above the floor. Blocks and balls sit on a cubic lattice whose
// spacing gives the rest density for the current h and rho0, so that they
// start at rest instead of bursting apart.
#pragma once

#include <cstdint>

#include "sim/simulation.h"

enum class SceneKind : int {
    POUR = 0,  // an empty scene, poured into by clicks
    DROP,      // a ball of the whole pool above the floor; the floor on
    DAM_BREAK, // a block of the whole pool in one corner of the tank; tank and floor on
    STREAM,    // a burst every few steps from above the floor until the pool is empty; the floor on
};

// The names the program shows, in SceneKind order.
constexpr const char* SCENE_NAMES[] = {"Pour", "Drop", "Dam break", "Stream"};
constexpr int SCENE_COUNT = 4;

// The stream's source while a "Stream" scene runs: it pours until the pool
// runs dry. Kept by the program and handed to advanceStream once a step.
struct StreamSource {
    bool running = false;
    uint32_t stepsToNextBurst = 0;
};

// Steps between two bursts of a stream, and the stream's speed (down) as it
// leaves its source, per unit of time.
constexpr uint32_t STREAM_BURST_STEPS = 2;
// The gravity a scene other than "Pour" brings where gravity is 0.
constexpr double SCENE_GRAVITY = 0.01;
constexpr double STREAM_SPEED = 0.05;

// The spacing of a cubic lattice at which the density a particle inside it
// measures (the sum of (1 - r / h)^2 over the lattice points closer than
// sqrt(h)) is rho0. 0 when no spacing gives it (h or rho0 not positive, or
// not finite).
double restSpacing(double h, double rho0);

// Empties the scene as reset() does, switches on what the scene needs (the
// floor, the tank, and a gravity of SCENE_GRAVITY where gravity is 0) and
// fills it: the same particles every time for the same
// constants and pool, since the generator is seeded by the scene first.
// "Pour" leaves it empty. The stream's first burst comes at the next
// advanceStream.
void startScene(Simulation& sim, SceneKind kind, StreamSource& stream);

// Once for every step that runs: pours the stream's next burst of `rate`
// particles when it is due, and stops the stream once the pool is empty.
void advanceStream(Simulation& sim, StreamSource& stream);
