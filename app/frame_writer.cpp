// The recording's writer thread: one thread takes the queued frames in
// order, makes each an image, flips it (OpenGL reads the bottom row first;
// PNG stores the top row first), saves it through the image layer, and
// prints its name once the file is whole. The drawing thread only copies
// pixels into a buffer and queues it.
#include "app/frame_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/image.h"

// Every frame buffer starts on the empty list. From there emptyFrame lends it to the drawing
// thread, queueFrame passes it to the writer, and recycle puts it back, so the lists hold pointers
// into frames_ and no frame is allocated later.
FrameWriter::FrameWriter(std::string folder) : folder_(std::move(folder))
{
    for (RecordedFrame& frame : frames_) empty_.push_back(&frame);
}

FrameWriter::~FrameWriter() { stop(); }

std::string FrameWriter::pathOf(uint32_t number) const
{
    // Number 7 gives "/image00007.png"; even a ten-digit number needs only 21 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "/image%05u.png", static_cast<unsigned>(number));
    return folder_ + name;
}

// Blocks while all buffers are queued or being written, which holds the drawing to the writer's
// pace. Returns null once stop() has been called.
RecordedFrame* FrameWriter::emptyFrame()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return stopped_ || !empty_.empty(); });
    if (stopped_) return nullptr;
    // A frame is in use again, so returned buffers keep their memory for the next one.
    releaseWhenIdle_ = false;
    RecordedFrame* frame = empty_.back();
    empty_.pop_back();
    return frame;
}

// Takes the frame back in every case: after a stop or an uncollected failure it is recycled
// unwritten.
void FrameWriter::queueFrame(RecordedFrame* frame)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_ || failed_) {
        recycle(frame);
        return;
    }
    if (!thread_.joinable()) {
        try {
            // The new thread waits for lock_, held here, so it first looks at the queue once this
            // frame is in it.
            thread_ = std::thread(&FrameWriter::run, this);
        } catch (const std::system_error& error) {
            failed_ = true;
            failedPath_ = pathOf(frame->number);
            failedReason_ = std::string("cannot start the thread that writes the frames: ") + error.what();
            recycle(frame);
            return;
        }
    }
    queued_.push_back(frame);
    changed_.notify_all();
}

void FrameWriter::returnFrame(RecordedFrame* frame)
{
    std::lock_guard<std::mutex> hold(lock_);
    recycle(frame);
}

// writing_ is needed too: a frame being written has already left the queue.
void FrameWriter::finish()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return queued_.empty() && !writing_; });
}

void FrameWriter::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }
    // Joined without lock_, which run() needs to write what is still queued before it returns.
    if (thread_.joinable()) thread_.join();
}

// Hands a failure over once; clearing it lets later frames be written again.
bool FrameWriter::takeFailure(std::string& path, std::string& reason)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!failed_) return false;
    failed_ = false;
    path = std::move(failedPath_);
    reason = std::move(failedReason_);
    return true;
}

uint32_t FrameWriter::framesWritten() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return written_;
}

void FrameWriter::startCounting()
{
    std::lock_guard<std::mutex> hold(lock_);
    written_ = 0;
}

uint64_t FrameWriter::lastFileBytes() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return lastFileBytes_;
}

bool FrameWriter::syncLastFile(std::string& path, std::string& reason)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (lastSynced_) return true;
        lastSynced_ = true;
        // Copied under the lock, so that the slow flush runs without holding up the other thread.
        path = lastPath_;
    }
    if (syncFileToDisk(path)) return true;
    reason = CorLastError();
    return false;
}

void FrameWriter::releaseBuffersWhenIdle()
{
    std::lock_guard<std::mutex> hold(lock_);
    releaseWhenIdle_ = true;
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
    // Frames still queued or being written are freed in recycle().
    for (RecordedFrame* frame : empty_) std::vector<unsigned char>().swap(frame->pixels);
}

// The caller holds lock_. The notification serves emptyFrame(), waiting for a buffer, and
// finish(), waiting for the writer to fall idle.
void FrameWriter::recycle(RecordedFrame* frame)
{
    if (releaseWhenIdle_) std::vector<unsigned char>().swap(frame->pixels);
    empty_.push_back(frame);
    changed_.notify_all();
}

void FrameWriter::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        changed_.wait(hold, [&] { return stopped_ || !queued_.empty(); });
        if (queued_.empty()) return;  // stopped, and everything queued is written
        RecordedFrame* frame = queued_.front();
        queued_.pop_front();
        if (failed_) {
            recycle(frame);
            continue;
        }
        // Set under the same lock as the pop, so finish() can't find an empty queue and an idle
        // writer in between.
        writing_ = true;
        hold.unlock();

        const std::string path = pathOf(frame->number);
        std::string reason;
        const bool written = write(*frame, path, reason);
        struct stat file {};
        const uint64_t bytes = written && stat(path.c_str(), &file) == 0 ? static_cast<uint64_t>(file.st_size) : 0;
        if (written) {
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
        }

        hold.lock();
        writing_ = false;
        if (written) {
            ++written_;
            // When the size could not be read, the previous one stays.
            if (bytes > 0) lastFileBytes_ = bytes;
            lastPath_ = path;
            lastSynced_ = frame->last;
        } else {
            failed_ = true;
            failedPath_ = path;
            failedReason_ = reason;
            // Nothing after a failed frame is written.
            while (!queued_.empty()) {
                recycle(queued_.front());
                queued_.pop_front();
            }
        }
        // Only now, after write() has finished with the pixels, may the buffer be filled again.
        recycle(frame);
    }
}

bool FrameWriter::write(const RecordedFrame& frame, const std::string& path, std::string& reason) const
{
    if (!makeFolder(folder_, reason)) return false;
    CorImage* image = CorCreateImageWithPixels(frame.width, frame.height, COR_PF_R8G8B8A8, frame.pixels.data());
    if (!image) {
        reason = CorLastError();
        return false;
    }
    const bool written =
        CorFlipImage(image, COR_AXIS_X) && CorSaveImage(path.c_str(), COR_FF_PNG, image, frame.last);
    // Read before release(), so that no other image call comes between the failure and its reason.
    if (!written) reason = CorLastError();
    image->release();
    return written;
}
