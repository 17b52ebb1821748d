// The image layer: JPEG in, read with libjpeg-turbo; PNG out, written by
// our own code (png_writer.cpp, png_compress.cpp) on ISA-L's deflate.
//
// The program reads its sky-box pictures and writes its recorded frames
// through these calls. File and pixel formats are named by the codes below.
// Paths may use '\' or '/' as the separator; '\' is taken as '/'.
// Every call that fails returns a null image or false, and CorLastError()
// then tells why, naming the file where there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum CorFileFormat : int {
    COR_FF_PNG = 257,
    COR_FF_JPEG = 258,
};

enum CorPixelFormat : int {
    COR_PF_R8G8B8A8 = 513,  // 4 bytes per pixel: red, green, blue, alpha
    COR_PF_R8G8B8 = 514,    // 3 bytes per pixel: red, green, blue
};

enum CorAxis : int {
    COR_AXIS_X = 1,  // flipping about the x axis reverses the row order
};

// An image: rows packed top to bottom, no padding.
//
// Flipping only marks the rows as stored in reverse; getPixels() puts them
// in order the first time it is asked after a flip, and the PNG writer reads
// them in either order, so a flip followed by a save costs no pass over the
// pixels. getPixels() may thus move rows even on a const image: do not call
// it on one image from two threads at once.
class CorImage {
public:
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getFormat() const { return format_; }
    void* getPixels()
    {
        if (rowsReversed_) putRowsInOrder();
        return pixels_.data();
    }
    const void* getPixels() const
    {
        if (rowsReversed_) putRowsInOrder();
        return pixels_.data();
    }
    // Frees the image; the pointer is invalid afterwards.
    void release();

private:
    friend CorImage* corMakeImage(int width, int height, int format);
    friend bool CorFlipImage(CorImage* image, int axis);
    friend const uint8_t* corImageRow(const CorImage& image, int y);
    CorImage() = default;
    void putRowsInOrder() const;
    int width_ = 0;
    int height_ = 0;
    int format_ = 0;
    mutable bool rowsReversed_ = false;  // pixels_ holds the bottom row first
    mutable std::vector<uint8_t> pixels_;
};

// The largest picture that a caller can use. A file whose header declares a
// wider, taller or larger picture is refused before any pixel is decoded, so
// that a small file cannot make the reader allocate more than the caller can
// take. The defaults limit nothing beyond what an image can hold.
struct CorImageLimits {
    int maxWidth = INT32_MAX;
    int maxHeight = INT32_MAX;
    int64_t maxPixels = INT64_MAX;
};

// Opens an image file of the given format (only COR_FF_JPEG is read) that is
// no larger than `limits`. A JPEG file whose data libjpeg finds corrupt (cut
// short, or with bytes that do not decode) is refused, not patched up.
CorImage* CorOpenImage(const char* path, int fileFormat, const CorImageLimits& limits = CorImageLimits());

// Converts to the given pixel format. Takes over `image` in every case: it is
// released, and the result (or null on failure) replaces it.
CorImage* CorConvertImage(CorImage* image, int pixelFormat);

// Reverses the row order for COR_AXIS_X.
bool CorFlipImage(CorImage* image, int axis);

// An image of the given size and pixel format with a copy of the pixels.
CorImage* CorCreateImageWithPixels(int width, int height, int pixelFormat, const void* pixels);

// Writes the image (only COR_FF_PNG is written), as writeFileAtomically
// does: `path` gets the whole file or keeps what it had; with `syncToDisk`
// the file is on the disk before it takes its name.
bool CorSaveImage(const char* path, int fileFormat, CorImage* image, bool syncToDisk = false);

// Writes `size` bytes from `data` as the file `path` so that `path` never
// names a partial file: they go to a hidden temporary file in the same
// folder, which replaces `path` only once complete. On failure (missing or
// unwritable folder, a directory at `path`, a full disk) the temporary file
// is removed and `path` keeps what it had. With `syncToDisk` the bytes are
// flushed to the disk before the rename and the folder after, so that a
// power cut cannot leave the name empty. platform/atomic_file.h tells the
// details, and has a writer for a file written piece by piece.
bool writeFileAtomically(const char* path, const void* data, size_t size, bool syncToDisk = false);

// Why the last failing call failed.
const char* CorLastError();
