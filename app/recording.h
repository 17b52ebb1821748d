// Turntable recording: turns the camera by a fixed angle per frame and writes
// every frame as a numbered PNG file into "shots".
#pragma once

#include <cstdint>

// Starts a recording of frameCount frames turning by rotationSpeed degrees
// each, from the current view; restarts a running one. 0 records nothing; a
// negative count is refused with a line on stderr.
void startRecording(float rotationSpeed, int32_t frameCount);

// First thing in every frame: ends a finished recording, or counts the frame
// and turns the camera.
void advanceRecording();

// After the liquid is drawn, before the buffer swap: saves the frame.
void captureFrame();

// True while a recording runs.
bool recordingActive();

// The saving half of captureFrame, for pixels already read back (RGBA, bottom
// row first): writes shots/imageNNNNN.png for the current frame number,
// making the folder when missing, then prints the name on stdout. On failure
// prints why on stderr, ends the recording and returns false.
bool saveRecordedFrame(int width, int height, const void* rgbaBottomUp);
