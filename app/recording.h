// Turntable recording: turns the camera by a fixed angle per frame and writes
// every frame as a numbered PNG file into "shots".
#pragma once

#include <cstdint>

// Starts a recording of frameCount frames turning by rotationSpeed degrees each.
void startRecording(float rotationSpeed, int32_t frameCount);

// First thing in every frame: ends a finished recording, or counts the frame
// and turns the camera.
void advanceRecording();

// After the liquid is drawn, before the buffer swap: saves the frame.
void captureFrame();

// True while a recording runs.
bool recordingActive();
