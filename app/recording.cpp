// Turntable recording: while a recording runs, every frame turns the camera
// by the recording's speed and is saved as shots/imageNNNNN.png, numbered
// from 1. A count of N saves exactly N frames; the "shots" folder is made
// when missing; a name is printed only once its file is written, and a
// failed write ends the recording with one line on stderr.
#include "app/recording.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/globals.h"
#include "core/report.h"
#include "platform/image.h"

namespace {

struct RecordingState {
    bool recording = false;
    uint32_t frameCounter = 0;  // frames counted so far; also the number in the file name
    uint32_t frameLimit = 0;
    float rotationSpeed = 0.0f;  // degrees added to angleY per recorded frame
};

RecordingState recordingState;

// The read-back buffer, kept from one recorded frame to the next (a fresh
// 3 MB buffer per frame costs about 2 ms in page faults) and freed when the
// recording ends.
std::vector<unsigned char> readBuffer;

// One line naming the file and the reason (the image layer's reasons often
// start with the file's name already).
void stopWithError(const std::string& path, const std::string& reason)
{
    const std::string named = path + ": ";
    const std::string why = reason.compare(0, named.size(), named) == 0 ? reason.substr(named.size()) : reason;
    report(path, why + "; recording stopped");
    recordingState.recording = false;
}

}  // namespace

void startRecording(float rotationSpeed, int32_t frameCount)
{
    if (frameCount < 0) {
        // As an unsigned limit it would record for ever and fill the disk.
        report("\"# of Frames :\" " + std::to_string(frameCount), "a recording needs 0 frames or more; not started");
        return;
    }
    recordingState.recording = frameCount > 0;
    recordingState.frameCounter = 0;
    recordingState.frameLimit = static_cast<uint32_t>(frameCount);
    recordingState.rotationSpeed = rotationSpeed;
}

void advanceRecording()
{
    if (!recordingState.recording) return;
    if (recordingState.frameCounter >= recordingState.frameLimit) {
        recordingState.recording = false;
        std::vector<unsigned char>().swap(readBuffer);
        return;
    }
    ++recordingState.frameCounter;
    viewState.angleY += static_cast<double>(recordingState.rotationSpeed);
}

bool recordingActive() { return recordingState.recording; }

bool saveRecordedFrame(int width, int height, const void* rgbaBottomUp)
{
    if (!recordingState.recording) return false;
    char path[48];
    std::snprintf(path, sizeof path, "shots/image%05u.png", static_cast<unsigned>(recordingState.frameCounter));
    if (width <= 0 || height <= 0) {
        stopWithError(path, "the window has no pixels");
        return false;
    }
    if (mkdir("shots", 0777) != 0 && errno != EEXIST) {
        const std::string reason = std::string("cannot create the folder shots: ") + std::strerror(errno);
        stopWithError(path, reason.c_str());
        return false;
    }
    CorImage* image = CorCreateImageWithPixels(width, height, COR_PF_R8G8B8A8, rgbaBottomUp);
    if (!image) {
        stopWithError(path, CorLastError());
        return false;
    }
    // OpenGL reads the bottom row first; PNG stores the top row first.
    bool written = CorFlipImage(image, COR_AXIS_X) && CorSaveImage(path, COR_FF_PNG, image);
    const std::string reason = written ? "" : CorLastError();
    image->release();
    if (!written) {
        stopWithError(path, reason.c_str());
        return false;
    }
    std::printf("%s\n", path);
    std::fflush(stdout);
    return true;
}

void captureFrame()
{
    if (!recordingState.recording) return;
    const int width = static_cast<int>(viewState.windowWidth);
    const int height = static_cast<int>(viewState.windowHeight);
    std::vector<unsigned char>& pixels = readBuffer;
    try {
        pixels.resize(static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * 4);
    } catch (const std::bad_alloc&) {
        stopWithError("the frame's pixels", "out of memory");
        return;
    }
    if (!pixels.empty()) {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPopClientAttrib();
    }
    saveRecordedFrame(width, height, pixels.data());
    if (!recordingState.recording) std::vector<unsigned char>().swap(readBuffer);  // a failed write ended it
}
