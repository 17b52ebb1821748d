// The frame loop: one drawn frame and one simulation step per call.
#pragma once

// What a frame asks of the recording and of the panel, in the order the
// frame asks it.
struct FrameParts {
    void (*advanceRecording)();  // first: ends a finished recording, or counts and turns
    bool (*recordingActive)();
    void (*captureFrame)();      // while recording, once the liquid is drawn
    bool (*backgroundShown)();   // the panel's "Enable" and "Cube Mapping" both ticked
    void (*drawPanel)();         // last, over the finished (and captured) picture
    bool (*springsShown)() = nullptr;  // right after the liquid: its springs over it; null: never
};

// The display callback: one frame with the program's recording and panel.
// Ends by asking for the next frame, so frames follow one another as fast as
// they can be drawn.
void display();

// One frame of the global simulation and view with the given parts.
void drawFrame(const FrameParts& parts);
