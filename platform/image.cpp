// The image object and the operations that work on pixels in memory:
// making, copying, converting between RGB and RGBA, and flipping rows.
// Sizes are checked before anything is allocated, so a silly width or height
// gives a reason instead of a crash or a huge allocation.
//
// Recording makes, flips, saves and releases one window-sized image per
// frame, so a flip only marks the rows as reversed. Releasing an image frees
// its pixels at once: a sky-box face can take over a gigabyte, which must not
// stay with the process for the rest of its life.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/image_internal.h"

namespace {

thread_local std::string lastError;

}  // namespace

void corSetError(const std::string& reason) { lastError = reason; }

std::string corSizeText(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

const char* CorLastError() { return lastError.c_str(); }

std::string corFilePath(const char* path)
{
    std::string result = path ? path : "";
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

int corBytesPerPixel(int format)
{
    switch (format) {
    case COR_PF_R8G8B8A8: return 4;
    case COR_PF_R8G8B8: return 3;
    default: return 0;
    }
}

CorImage* corMakeImage(int width, int height, int format)
{
    const int bytesPerPixel = corBytesPerPixel(format);
    if (bytesPerPixel == 0) {
        corSetError("unknown pixel format " + std::to_string(format));
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        corSetError("cannot make a " + corSizeText(width, height) + " image: width and height must be positive");
        return nullptr;
    }
    // Every size must also fit as RGBA, the widest format, in an int.
    if (width > INT_MAX / 4 / height) {
        corSetError("cannot make a " + corSizeText(width, height) + " image: too large");
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(width) * height * bytesPerPixel;
    CorImage* image = new (std::nothrow) CorImage();
    if (!image) {
        corSetError("out of memory for a " + corSizeText(width, height) + " image");
        return nullptr;
    }
    try {
        image->pixels_.resize(bytes);
    } catch (const std::exception&) {
        delete image;
        corSetError("out of memory for a " + corSizeText(width, height) + " image");
        return nullptr;
    }
    image->width_ = width;
    image->height_ = height;
    image->format_ = format;
    return image;
}

void CorImage::release() { delete this; }

void CorImage::putRowsInOrder() const
{
    const size_t rowBytes = static_cast<size_t>(width_) * corBytesPerPixel(format_);
    uint8_t* top = pixels_.data();
    uint8_t* bottom = top + rowBytes * (height_ - 1);
    for (; top < bottom; top += rowBytes, bottom -= rowBytes) {
        std::swap_ranges(top, top + rowBytes, bottom);
    }
    rowsReversed_ = false;
}

const uint8_t* corImageRow(const CorImage& image, int y)
{
    assert(y >= 0 && y < image.height_ && "image: a row outside the picture was asked for");
    const size_t rowBytes = static_cast<size_t>(image.width_) * corBytesPerPixel(image.format_);
    const int stored = image.rowsReversed_ ? image.height_ - 1 - y : y;
    return image.pixels_.data() + rowBytes * stored;
}

CorImage* CorCreateImageWithPixels(int width, int height, int pixelFormat, const void* pixels)
{
    if (!pixels) {
        corSetError("cannot make an image from no pixels");
        return nullptr;
    }
    CorImage* image = corMakeImage(width, height, pixelFormat);
    if (image) {
        const size_t bytes = static_cast<size_t>(width) * height * corBytesPerPixel(pixelFormat);
        std::memcpy(image->getPixels(), pixels, bytes);
    }
    return image;
}

CorImage* CorConvertImage(CorImage* image, int pixelFormat)
{
    if (!image) {
        corSetError("no image to convert");
        return nullptr;
    }
    if (image->getFormat() == pixelFormat) return image;
    const int width = image->getWidth();
    const int height = image->getHeight();
    CorImage* result = corMakeImage(width, height, pixelFormat);
    if (result) {
        const int from = corBytesPerPixel(image->getFormat());
        const int to = corBytesPerPixel(pixelFormat);
        const auto* src = static_cast<const uint8_t*>(image->getPixels());
        auto* dst = static_cast<uint8_t*>(result->getPixels());
        const size_t count = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < count; ++i, src += from, dst += to) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            if (to == 4) dst[3] = 255;  // RGB has no alpha: opaque
        }
    }
    image->release();
    return result;
}

bool CorFlipImage(CorImage* image, int axis)
{
    if (!image) {
        corSetError("no image to flip");
        return false;
    }
    if (axis != COR_AXIS_X) {
        corSetError("cannot flip about axis " + std::to_string(axis) + ": only the x axis (1)");
        return false;
    }
    image->rowsReversed_ = !image->rowsReversed_;
    return true;
}
