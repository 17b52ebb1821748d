// Which frames run a time step. At "Full" speed every frame that is not
// paused does; at a speed of N steps per second the frames go on at their
// own rate and a step runs in the first frame at or after each 1/N-second
// mark; while paused, only a step asked for with the Lab's "Step" runs.
#pragma once

struct StepPacing {
    bool stepRequested = false;  // "Step" was pressed: the next frame runs one step although paused
    int pacedRate = 0;           // the speed the marks below were set for (0: none yet)
    double nextStepMs = 0.0;     // the next mark, by GLUT_ELAPSED_TIME
};

// Whether the frame at `nowMs` runs a step, at `stepsPerSecond` (0 or less:
// every frame) with the liquid paused or not. Takes the request of "Step".
// A pace that fell more than one step behind (after a pause, or frames
// slower than the speed) starts again from now rather than catching up.
bool stepThisFrame(StepPacing& pacing, int stepsPerSecond, bool paused, double nowMs);
