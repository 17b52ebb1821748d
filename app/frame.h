// The frame loop: one drawn frame and one simulation step per call.
#pragma once

// What a frame asks of the recording, the Lab and the toolkit's windows, in
// the order the frame asks it.
struct FrameParts {
    void (*advanceRecording)();       // first: ends a finished recording, or counts and turns
    bool (*backgroundShown)();        // the panel's "Enable" and "Cube Mapping" both ticked
    void (*afterStep)(bool stepped);  // the Lab's measurements: told whether the step ran
    bool (*springsShown)();           // right after the liquid: its springs over it; null: never
    bool (*recordingActive)();
    void (*captureFrame)();  // while recording, once the liquid is drawn
    void (*drawWindows)();   // last, over the finished (and captured) picture
};

// The display callback: one frame with the program's recording, Lab and
// panel. Ends by asking for the next frame, so frames follow one another as
// fast as they can be drawn.
void display();

// One frame of the global simulation and view with the given parts.
void drawFrame(const FrameParts& parts);
