// The recording's writer thread: frames read back on the drawing thread are
// queued here and written as PNG files, in order, by one thread of their
// own, so that making, flipping, compressing and writing a picture never
// holds up drawing.
//
// The writer owns a few frame buffers and reuses them from frame to frame (a
// fresh 3 MB buffer per frame costs about a millisecond in page faults). The
// drawing thread takes an empty one, fills it and queues it; it waits only
// when every buffer is queued or being written. A file's name is printed on
// stdout once the file is whole. After a failed write nothing more is
// written: the frames queued behind the failed one are dropped, and so is
// every frame queued until the failure has been taken. A frame marked as a
// recording's last reaches the disk before it takes its name; the others
// are not flushed, which would cost a recording its rate.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedFrame {
    uint32_t number = 0;  // the NNNNN of imageNNNNN.png
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // RGBA, bottom row first, as OpenGL reads them
    bool last = false;                  // the recording's last: flushed to the disk
};

class FrameWriter {
public:
    // Frames queued or being written at most.
    static constexpr int QUEUE_FRAMES = 3;

    // Writes into `folder`, made when missing.
    explicit FrameWriter(std::string folder);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    // Stops the thread first (see stop()).
    ~FrameWriter();

    // "folder/imageNNNNN.png".
    std::string pathOf(uint32_t number) const;
    const std::string& folder() const { return folder_; }

    // An empty frame to fill, waiting while every frame is queued or being
    // written; null once the writer has stopped. Its buffer keeps the size it
    // last had.
    RecordedFrame* emptyFrame();
    // Hands a filled frame over; written after every frame queued before it.
    void queueFrame(RecordedFrame* frame);
    // Gives back an empty frame that will not be queued.
    void returnFrame(RecordedFrame* frame);

    // Waits until every queued frame is written or dropped.
    void finish();
    // Writes what is queued, then ends the thread; later frames are dropped.
    void stop();

    // The first failed write since the last call, with the file's path and
    // the reason; false when none failed. Frames queued after it are written
    // again.
    bool takeFailure(std::string& path, std::string& reason);

    // Files written since the last call of startCounting().
    uint32_t framesWritten() const;
    void startCounting();
    // Size of the last file written, 0 before the first.
    uint64_t lastFileBytes() const;
    // Flushes the last file written to the disk unless it was flushed as it
    // was written: for a recording that ended before a frame marked last
    // could be queued. Call once the writer has finished; false (with the
    // reason) when the flush fails.
    bool syncLastFile(std::string& path, std::string& reason);

    // Frees the frames' buffers as soon as they are empty; the next
    // emptyFrame() keeps them again.
    void releaseBuffersWhenIdle();

private:
    void run();
    bool write(const RecordedFrame& frame, const std::string& path, std::string& reason) const;
    void recycle(RecordedFrame* frame);  // with lock_ held

    const std::string folder_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    RecordedFrame frames_[QUEUE_FRAMES];
    std::vector<RecordedFrame*> empty_;
    std::deque<RecordedFrame*> queued_;
    bool writing_ = false;  // a frame is off the queue and being written
    bool failed_ = false;
    std::string failedPath_, failedReason_;
    bool stopped_ = false;
    bool releaseWhenIdle_ = false;
    uint32_t written_ = 0;
    uint64_t lastFileBytes_ = 0;
    std::string lastPath_;      // the last file written
    bool lastSynced_ = true;    // it is on the disk, or there is none
    std::thread thread_;
};
