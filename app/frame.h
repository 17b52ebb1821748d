// The frame loop: one drawn frame and one simulation step per call.
#pragma once

#include <cstddef>
#include <functional>

struct AppContext;

// What a frame asks of the recording, the Lab and the toolkit's windows, in
// the order the frame asks it.
struct FrameParts {
    std::function<void()> advanceRecording;       // first: ends a finished recording, or counts and turns
    std::function<bool()> backgroundShown;        // "Enable" and "Cube Mapping" both on
    std::function<void(bool stepped)> afterStep;  // the Lab's measurements: told whether the step ran
    std::function<bool()> springsShown;           // right after the liquid: its springs over it; empty: never
    std::function<bool()> recordingActive;
    std::function<void()> captureFrame;  // while recording, once the liquid is drawn
    std::function<void()> drawWindows;   // last, over the finished (and captured) picture
};

// From this many particles in the scene a frame's step runs on a thread of
// its own while the frame draws the liquid as the step found it. Below it
// the step takes less than waking that thread and waiting for it (a pool
// of 256 ran 3-4 % fewer frames a second with it).
constexpr size_t STEP_ALONGSIDE_FROM = 1024;

// The display callback: one frame of the active context (app/app_context.h)
// with its recording, Lab and panel. Ends by asking for the next frame, so
// frames follow one another as fast as they can be drawn.
void display();

// The program's own parts of a frame for this context.
FrameParts programFrameParts(AppContext& app);

// One frame of the context's simulation and view with the given parts.
void drawFrame(AppContext& app, const FrameParts& parts);
