// Writes an RGB or RGBA image as an 8-bit PNG file with libpng.
//
// Recording saves one full window per frame, so the file is written fast:
// zlib level 1 and no row filter, about five times quicker than libpng's
// defaults for a 1024 x 768 frame, at a somewhat larger file. libpng's errors
// jump back here with longjmp; a file that could not be written completely
// (missing folder, full disk, write error) is removed, never left half done.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "platform/image.h"
#include "platform/image_internal.h"

namespace {

struct PngTarget {
    FILE* file;
    char message[256];
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    std::snprintf(target->message, sizeof target->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, target->file) != length) png_error(png, std::strerror(errno));
}

void flushBytes(png_structp png) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    if (std::fflush(target->file) != 0) png_error(png, std::strerror(errno));
}

// Encodes the image into the open file; false with target->message on error.
bool encode(PngTarget* target, const CorImage* image, png_bytep* rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, target, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(target->message, sizeof target->message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(target->message, sizeof target->message, "libpng could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, target, writeBytes, flushBytes);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const int colourType =
        image->getFormat() == COR_PF_R8G8B8A8 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->getWidth()),
                 static_cast<png_uint_32>(image->getHeight()), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool CorSaveImage(const char* path, int fileFormat, CorImage* image) {
    const std::string name = corFilePath(path);
    if (fileFormat != COR_FF_PNG) {
        corSetError(name + ": cannot save file format " + std::to_string(fileFormat) +
                    ": only PNG (257) is written");
        return false;
    }
    if (!image) {
        corSetError(name + ": no image to save");
        return false;
    }
    const int bytesPerPixel = corBytesPerPixel(image->getFormat());
    const size_t rowBytes = static_cast<size_t>(image->getWidth()) * bytesPerPixel;
    std::vector<png_bytep> rows(static_cast<size_t>(image->getHeight()));
    auto* pixels = static_cast<png_bytep>(image->getPixels());
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels + y * rowBytes;

    PngTarget target{std::fopen(name.c_str(), "wb"), {}};
    if (!target.file) {
        corSetError(name + ": " + std::strerror(errno));
        return false;
    }
    // Only a regular file of ours is removed on failure, never a device.
    struct stat status {};
    const bool regular = fstat(fileno(target.file), &status) == 0 && S_ISREG(status.st_mode);

    bool written = encode(&target, image, rows.data());
    if (std::fclose(target.file) != 0 && written) {
        std::snprintf(target.message, sizeof target.message, "%s", std::strerror(errno));
        written = false;
    }
    if (!written) {
        if (regular) std::remove(name.c_str());
        corSetError(name + ": cannot write PNG file (" + target.message + ")");
    }
    return written;
}
