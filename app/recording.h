// Turntable recording: turns the camera by a fixed angle per frame and writes
// every frame as a numbered PNG file into "shots".
#pragma once

#include <cstdint>
#include <string>

class FrameWriter;
struct AppContext;

// A recording's state, owned by the program's context.
struct Recording {
    bool started = false;  // a recording was started at least once
    bool recording = false;
    // Frames counted so far: the number in the name of the frame's picture
    // and of the particles written beside it.
    uint32_t frameCounter = 0;
    uint32_t frameLimit = 0;
    float rotationSpeed = 0.0f;     // degrees added to angleY per recorded frame
    bool particlesFailed = false;   // writing the particles beside a frame failed in this recording
    FrameWriter* writer = nullptr;  // made on first use; see recording.cpp
    // The frame copied into the copy framebuffer and not yet handed over.
    bool pendingWaiting = false;
    uint32_t pendingNumber = 0;
    int pendingWidth = 0, pendingHeight = 0;
    unsigned copyFramebuffer = 0, copyRenderbuffer = 0;  // GL names
    int copyWidth = 0, copyHeight = 0;
};

// Starts a recording of frameCount frames turning by rotationSpeed degrees
// each, from the current view; restarts a running one once the frames it
// captured are written. 0 records nothing; a negative count is refused with
// a line on stderr. A count whose frames would not fit in the free space of
// the folder's file system (at the last file's size, or guessed from the
// window's size before the first) starts with a warning line on stderr.
// Frames and exported data of an earlier recording in the folder
// (image*.png, particles*.ply, surface*.ply) are first moved, whole, into
// the next free FOLDER/earlier-NNN, with a line saying so; when they cannot
// be, the recording does not start (a line says why).
void startRecording(AppContext& app, float rotationSpeed, int32_t frameCount);

// Ends a running recording after the frame under way: the frames already
// captured are written (so this waits for at most a few file writes), no
// later frame is. The files written stay. Does nothing when none runs.
void stopRecording(AppContext& app);

// For the end of the program, from any thread or an atexit handler: the
// writer finishes the frames handed to it, then its thread ends; a frame
// still inside OpenGL is abandoned, and no later frame is written. Safe to
// call more than once.
void shutDownRecording(AppContext& app);

// The recording's state in one line for the panel: "Frame 123 of 5400"
// while recording, "Recorded 123 frames in shots" afterwards (the files
// actually written by the last recording), "" before the first.
std::string recordingStatus(AppContext& app);

// First thing in every frame: hands the frame read back last time to the
// writer, ends a finished or failed recording, or counts the frame and turns
// the camera.
void advanceRecording(AppContext& app);

// After the liquid is drawn, before the buffer swap: reads the frame back;
// the next advanceRecording hands it to the writer.
void captureFrame(AppContext& app);

// True while a recording runs.
bool recordingActive(const AppContext& app);

// Pixels already read back (RGBA, bottom row first) for the current frame
// number, handed to the writer, which writes shots/imageNNNNN.png (making
// the folder when missing) and then prints the name on stdout. False when no
// recording runs or the window has no pixels (which ends the recording with
// a line on stderr).
bool saveRecordedFrame(AppContext& app, int width, int height, const void* rgbaBottomUp);

// Waits until every frame handed to the writer is written; a failed write
// then ends the recording with its line on stderr.
void waitForRecordedFrames(AppContext& app);
