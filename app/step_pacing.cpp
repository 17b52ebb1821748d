// The pacing of time steps across frames (see step_pacing.h).
#include "app/step_pacing.h"

bool stepThisFrame(StepPacing& pacing, int stepsPerSecond, bool paused, double nowMs)
{
    if (paused) {
        const bool requested = pacing.stepRequested;
        pacing.stepRequested = false;
        return requested;
    }
    // Drops a request made while running, so that it cannot fire at a later pause.
    pacing.stepRequested = false;
    if (stepsPerSecond <= 0) {
        pacing.pacedRate = 0;
        return true;
    }
    const double interval = 1000.0 / stepsPerSecond;
    if (pacing.pacedRate != stepsPerSecond) {
        pacing.pacedRate = stepsPerSecond;
        pacing.nextStepMs = nowMs;
    }
    if (nowMs < pacing.nextStepMs) return false;
    // Counting from the mark keeps a late frame from delaying later steps: at 50 per second with
    // the mark at 100, a frame at 107 sets 120, but one at 125 sets 145.
    pacing.nextStepMs += interval;
    if (pacing.nextStepMs <= nowMs) pacing.nextStepMs = nowMs + interval;
    return true;
}
