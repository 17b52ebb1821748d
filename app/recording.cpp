// Turntable recording: while a recording runs, every frame turns the camera
// by the recording's speed and is saved as shots/imageNNNNN.png, numbered
// from 1. A count of N saves exactly N frames; the "shots" folder is made
// when missing; a name is printed only once its file is written, and a
// failed write ends the recording with one line on stderr.
//
// The drawing thread only reads the frame back; the writer thread
// (frame_writer.h) makes, flips, compresses and writes it. The frame is
// first copied inside OpenGL into a framebuffer of its own, before the panel
// is drawn over the back buffer, and read from there at the start of the
// next frame into one of the writer's buffers. Under llvmpipe that costs the
// drawing thread less than reading the back buffer at once: about 3.6 ms a
// frame against 4.5 ms on 15 cores, 8 against 10 to 19 ms on 2. Both wait
// for the raster to finish, as the swap would anyway; so does a read into a
// pixel-pack buffer mapped a frame later (4.4 and 12 ms). The copy's pixels
// are exactly those of the back buffer.
#define GL_GLEXT_PROTOTYPES
#include "app/recording.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/frame_writer.h"
#include "app/leftovers.h"
#include "core/report.h"
#include "platform/numbered_files.h"

namespace {

// The writer is made on first use and never destroyed: its thread must not
// outlive the image layer's statics, so it is stopped on purpose before the
// program ends (shutDownRecording), not by a destructor.
FrameWriter& writer(Recording& r)
{
    if (!r.writer) r.writer = new FrameWriter("shots");
    return *r.writer;
}

// Rows of the read-back packed without padding or offsets.
void setTightPacking()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// A recording that has ended keeps no memory: the copy framebuffer goes
// (with a frame in it not yet handed over), and the writer's buffers once
// their frames are written.
void releaseMemory(Recording& r)
{
    r.pendingWaiting = false;
    if (r.copyFramebuffer != 0) {
        glDeleteFramebuffers(1, &r.copyFramebuffer);
        glDeleteRenderbuffers(1, &r.copyRenderbuffer);
    }
    r.copyFramebuffer = r.copyRenderbuffer = 0;
    r.copyWidth = r.copyHeight = 0;
    writer(r).releaseBuffersWhenIdle();
}

// One line naming the file and the reason (the image layer's reasons often
// start with the file's name already).
void stopWithError(Recording& r, const std::string& path, const std::string& reason)
{
    report(path, withoutSubject(path, reason) + "; recording stopped");
    r.recording = false;
    releaseMemory(r);
}

// A write that failed on the writer thread ends the recording here.
bool endOnWriteFailure(Recording& r)
{
    std::string path, reason;
    if (!writer(r).takeFailure(path, reason)) return false;
    stopWithError(r, path, reason);
    return true;
}

// The recording's last frame reaches the disk: flushed as it is written
// when it is known to be the last (the count's end, a stop), else once
// written (the program ending).
void syncLastFrame(Recording& r)
{
    std::string path, reason;
    if (!writer(r).syncLastFile(path, reason)) report(path, withoutSubject(path, reason));
}

// The pending frame, from the copy framebuffer into one of the writer's
// frames (waiting for one while all are queued), and queued; `last` marks it
// as the recording's last whatever its number.
void handOverReadBack(Recording& r, bool last = false)
{
    if (!r.pendingWaiting) return;
    r.pendingWaiting = false;
    RecordedFrame* frame = writer(r).emptyFrame();
    if (!frame) return;
    const size_t bytes = static_cast<size_t>(r.pendingWidth) * static_cast<size_t>(r.pendingHeight) * 4;
    try {
        frame->pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        writer(r).returnFrame(frame);
        stopWithError(r, writer(r).pathOf(r.pendingNumber), "out of memory for the frame's pixels");
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.copyFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    setTightPacking();
    glReadPixels(0, 0, r.pendingWidth, r.pendingHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame->pixels.data());
    glPopClientAttrib();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    frame->number = r.pendingNumber;
    frame->last = last || r.pendingNumber == r.frameLimit;
    frame->width = r.pendingWidth;
    frame->height = r.pendingHeight;
    writer(r).queueFrame(frame);
}

// Before the first file is written a frame's size is guessed from the
// window: about 1 byte per pixel, above what this program's frames take
// (about 0.6 for the sky picture, 0.3 for spheres on grey).
const double GUESSED_BYTES_PER_PIXEL = 1.0;

std::string sizeText(double bytes)
{
    const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 5) {
        bytes /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

// One line on stderr when `frames` frames of the last file's size (or the
// guess) would not fit in the free space where they go. The recording
// starts all the same: a full disk ends it with its own line.
void warnWhenTheyWouldNotFit(AppContext& app, uint32_t frames)
{
    Recording& r = app.recording;
    const std::string& folder = writer(r).folder();
    const uint64_t lastFile = writer(r).lastFileBytes();
    const double perFrame =
        lastFile > 0 ? static_cast<double>(lastFile)
                     : static_cast<double>(app.view.windowWidth) * app.view.windowHeight * GUESSED_BYTES_PER_PIXEL;
    struct stat status {};
    const bool folderExists = stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    struct statvfs disk {};
    if (statvfs(folderExists ? folder.c_str() : ".", &disk) != 0) return;
    const double freeBytes = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
    const double needed = perFrame * frames;
    if (needed <= freeBytes) return;
    report(folder, std::to_string(frames) + " frames of about " + sizeText(perFrame) + " each need about " +
                       sizeText(needed) + " but only " + sizeText(freeBytes) +
                       " are free; recording anyway until the disk is full");
}

// The files a recording leaves in its folder: its frames, and the particles
// and surfaces exported beside them.
const std::vector<NamePattern> RECORDED_FILES = {{"image", ".png"}, {"particles", ".ply"}, {"surface", ".ply"}};

// A new recording numbers its frames from 1 again: the files of an earlier
// one go, whole, into a folder of their own (shots/earlier-001, then 002,
// ...), so that its frames are never mixed with or replaced by the new ones.
// False (with one line on stderr) when they cannot all be moved: the
// recording does not start, and nothing is overwritten.
bool moveEarlierRecordingAside(Recording& r)
{
    const std::string& folder = writer(r).folder();
    MovedFiles moved;
    std::string reason;
    if (!moveEarlierFiles(folder, RECORDED_FILES, "earlier", moved, reason)) {
        report(folder, reason + "; recording not started, so that the earlier recording's files stay whole");
        return false;
    }
    if (moved.count > 0)
        report(folder, "the " + std::to_string(moved.count) + (moved.count == 1 ? " file" : " files") +
                           " of an earlier recording moved into " + moved.folder);
    return true;
}

}  // namespace

void startRecording(AppContext& app, float rotationSpeed, int32_t frameCount)
{
    Recording& r = app.recording;
    if (frameCount < 0) {
        // As an unsigned limit it would record for ever and fill the disk.
        report("\"# of Frames :\" " + std::to_string(frameCount), "a recording needs 0 frames or more; not started");
        return;
    }
    // The frames of a running recording are written first, so that the
    // count below and any failure belong to one recording.
    handOverReadBack(r, true);
    waitForRecordedFrames(app);
    syncLastFrame(r);
    if (frameCount > 0) removeLeftovers(writer(r).folder().c_str());
    if (frameCount > 0 && !moveEarlierRecordingAside(r)) return;
    writer(r).startCounting();
    r.started = true;
    r.recording = frameCount > 0;
    r.frameCounter = 0;
    r.frameLimit = static_cast<uint32_t>(frameCount);
    r.rotationSpeed = rotationSpeed;
    r.particlesFailed = false;
    if (frameCount > 0) warnWhenTheyWouldNotFit(app, r.frameLimit);
}

void stopRecording(AppContext& app)
{
    Recording& r = app.recording;
    handOverReadBack(r, true);
    const bool wasRecording = r.recording;
    r.recording = false;
    waitForRecordedFrames(app);
    syncLastFrame(r);
    if (wasRecording) releaseMemory(r);
}

void shutDownRecording(AppContext& app)
{
    Recording& r = app.recording;
    r.recording = false;
    // The GL objects go with the context, which may be gone already: none is
    // touched here.
    r.pendingWaiting = false;
    r.copyFramebuffer = r.copyRenderbuffer = 0;
    r.copyWidth = r.copyHeight = 0;
    writer(r).stop();
    if (!endOnWriteFailure(r)) syncLastFrame(r);  // else its line, if the last frames failed
}

std::string recordingStatus(AppContext& app)
{
    Recording& r = app.recording;
    if (r.recording) return "Frame " + std::to_string(r.frameCounter) + " of " + std::to_string(r.frameLimit);
    if (!r.started) return "";
    const uint32_t written = writer(r).framesWritten();
    return "Recorded " + std::to_string(written) + (written == 1 ? " frame" : " frames") + " in " + writer(r).folder();
}

void advanceRecording(AppContext& app)
{
    Recording& r = app.recording;
    handOverReadBack(r);
    if (endOnWriteFailure(r) || !r.recording) return;
    if (r.frameCounter >= r.frameLimit) {
        r.recording = false;
        releaseMemory(r);
        return;
    }
    ++r.frameCounter;
    app.view.angleY += static_cast<double>(r.rotationSpeed);
}

bool recordingActive(const AppContext& app) { return app.recording.recording; }

bool saveRecordedFrame(AppContext& app, int width, int height, const void* rgbaBottomUp)
{
    Recording& r = app.recording;
    if (!r.recording) return false;
    const uint32_t number = r.frameCounter;
    if (width <= 0 || height <= 0) {
        stopWithError(r, writer(r).pathOf(number), "the window has no pixels");
        return false;
    }
    RecordedFrame* frame = writer(r).emptyFrame();
    if (!frame) return false;
    try {
        frame->pixels.assign(static_cast<const unsigned char*>(rgbaBottomUp),
                             static_cast<const unsigned char*>(rgbaBottomUp) +
                                 static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
        writer(r).returnFrame(frame);
        stopWithError(r, writer(r).pathOf(number), "out of memory for the frame's pixels");
        return false;
    }
    frame->number = number;
    frame->last = number == r.frameLimit;
    frame->width = width;
    frame->height = height;
    writer(r).queueFrame(frame);
    return true;
}

void waitForRecordedFrames(AppContext& app)
{
    Recording& r = app.recording;
    writer(r).finish();
    endOnWriteFailure(r);
}

void captureFrame(AppContext& app)
{
    Recording& r = app.recording;
    if (!r.recording || endOnWriteFailure(r)) return;
    const int width = static_cast<int>(app.view.windowWidth);
    const int height = static_cast<int>(app.view.windowHeight);
    if (width <= 0 || height <= 0) {
        stopWithError(r, writer(r).pathOf(r.frameCounter), "the window has no pixels");
        return;
    }
    if (r.copyFramebuffer == 0) {
        glGenFramebuffers(1, &r.copyFramebuffer);
        glGenRenderbuffers(1, &r.copyRenderbuffer);
    }
    if (r.copyWidth != width || r.copyHeight != height) {
        glBindRenderbuffer(GL_RENDERBUFFER, r.copyRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, r.copyFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r.copyRenderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        r.copyWidth = width;
        r.copyHeight = height;
    }
    // The whole window, whatever scissor the scene left on.
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.copyFramebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glPopAttrib();
    r.pendingWaiting = true;
    r.pendingNumber = r.frameCounter;
    r.pendingWidth = width;
    r.pendingHeight = height;
}
