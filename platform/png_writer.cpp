// Writes an RGB or RGBA image as an 8-bit PNG file: the signature, the
// header chunk, the compressed rows (made by png_compress.cpp) as IDAT
// chunks, and the end chunk. A file that could not be written completely
// (missing folder, full disk, write error) is removed, never left half done.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <zlib.h>

#include "platform/image.h"
#include "platform/image_internal.h"
#include "platform/png_compress.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kMaxChunkBytes = 0x7fffffff;

void putBigEndian(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Writes one chunk whose CRC is already known; false on a write error.
bool writeChunk(FILE* file, const char type[4], const uint8_t* data, size_t size, uint32_t crc) {
    uint8_t head[8];
    putBigEndian(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    putBigEndian(tail, crc);
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

bool writeChunk(FILE* file, const char type[4], const uint8_t* data, size_t size) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    return writeChunk(file, type, data, size, static_cast<uint32_t>(crc));
}

bool writePng(FILE* file, const CorImage& image, const PngImageData& data) {
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(image.getWidth()));
    putBigEndian(header + 4, static_cast<uint32_t>(image.getHeight()));
    header[8] = 8;  // bits per channel
    header[9] = static_cast<uint8_t>(data.colourType);
    header[10] = 0;  // deflate
    header[11] = 0;  // the five standard filters
    header[12] = 0;  // not interlaced
    if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature) return false;
    if (!writeChunk(file, "IHDR", header, sizeof header)) return false;
    for (const PngDataPiece& piece : data.pieces) {
        if (!writeChunk(file, "IDAT", piece.bytes.get(), piece.size, piece.chunkCrc)) return false;
    }
    return writeChunk(file, "IEND", nullptr, 0);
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
    // Compressed before the file is opened, so a failure here leaves no file.
    PngImageData data;
    std::string reason;
    if (!compressPngImageData(*image, &data, &reason)) {
        corSetError(name + ": cannot write PNG file (" + reason + ")");
        return false;
    }
    for (const PngDataPiece& piece : data.pieces) {
        if (piece.size > kMaxChunkBytes) {
            corSetError(name + ": cannot write PNG file (the image is too large)");
            return false;
        }
    }

    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        corSetError(name + ": " + std::strerror(errno));
        return false;
    }
    // Only a regular file of ours is removed on failure, never a device.
    struct stat status {};
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);

    bool written = writePng(file, *image, data);
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
        error = errno;
        written = false;
    }
    if (!written) {
        if (regular) std::remove(name.c_str());
        corSetError(name + ": cannot write PNG file (" + (error ? std::strerror(error) : "write error") + ")");
    }
    return written;
}
