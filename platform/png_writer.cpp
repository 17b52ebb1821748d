// Writes an RGB or RGBA image as an 8-bit PNG file: the signature, the
// header chunk, the compressed rows (made by png_compress.cpp) as IDAT
// chunks, and the end chunk. The file is written through AtomicFile, so its
// name never holds a partial file: not when a write fails (missing folder,
// full disk), and not when the program is killed while writing; a file of
// that name from before stays as it was until the new one is complete.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <zlib.h>

#include "platform/atomic_file.h"
#include "platform/image.h"
#include "platform/image_internal.h"
#include "platform/png_compress.h"

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t MAX_CHUNK_BYTES = 0x7fffffff;
constexpr size_t CHUNK_FRAME_BYTES = 12;  // length, type and CRC around a chunk's data

uint8_t* putBigEndian(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
    return out + 4;
}

// Puts one chunk whose CRC is already known at `out`; returns its end.
uint8_t* putChunk(uint8_t* out, const char type[4], const uint8_t* data, size_t size, uint32_t crc)
{
    out = putBigEndian(out, static_cast<uint32_t>(size));
    std::memcpy(out, type, 4);
    if (size > 0) std::memcpy(out + 4, data, size);
    return putBigEndian(out + 4 + size, crc);
}

uint8_t* putChunk(uint8_t* out, const char type[4], const uint8_t* data, size_t size)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    return putChunk(out, type, data, size, static_cast<uint32_t>(crc));
}

// The bytes of the PNG file.
size_t pngFileBytes(const PngImageData& data)
{
    size_t bytes = sizeof SIGNATURE + CHUNK_FRAME_BYTES + 13 + CHUNK_FRAME_BYTES;  // IHDR, IEND
    for (const PngDataPiece& piece : data.pieces) bytes += CHUNK_FRAME_BYTES + piece.size;
    return bytes;
}

// Puts the whole PNG file at `out` (room for pngFileBytes()).
void putPng(uint8_t* out, const CorImage& image, const PngImageData& data)
{
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(image.getWidth()));
    putBigEndian(header + 4, static_cast<uint32_t>(image.getHeight()));
    header[8] = 8;  // bits per channel
    header[9] = static_cast<uint8_t>(data.colourType);
    header[10] = 0;  // deflate
    header[11] = 0;  // the five standard filters
    header[12] = 0;  // not interlaced
    std::memcpy(out, SIGNATURE, sizeof SIGNATURE);
    out = putChunk(out + sizeof SIGNATURE, "IHDR", header, sizeof header);
    for (const PngDataPiece& piece : data.pieces) {
        out = putChunk(out, "IDAT", piece.bytes.get(), piece.size, piece.chunkCrc);
    }
    putChunk(out, "IEND", nullptr, 0);
}

}  // namespace

bool CorSaveImage(const char* path, int fileFormat, CorImage* image, bool syncToDisk)
{
    const std::string name = corFilePath(path);
    if (fileFormat != COR_FF_PNG) {
        corSetError(name + ": cannot save file format " + std::to_string(fileFormat) + ": only PNG (257) is written");
        return false;
    }
    if (!image) {
        corSetError(name + ": no image to save");
        return false;
    }
    // Compressed before the file is opened, so a failure here touches no file.
    PngImageData data;
    std::string reason;
    if (!compressPngImageData(*image, &data, &reason)) {
        corSetError(name + ": cannot write PNG file (" + reason + ")");
        return false;
    }
    for (const PngDataPiece& piece : data.pieces) {
        if (piece.size > MAX_CHUNK_BYTES) {
            corSetError(name + ": cannot write PNG file (the image is too large)");
            return false;
        }
    }

    // The file is put together in memory and written in one call: a write
    // to a file costs some microseconds, and a chunk would take three.
    const size_t bytes = pngFileBytes(data);
    std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[bytes]);
    if (!file) {
        corSetError(name + ": cannot write PNG file (out of memory)");
        return false;
    }
    putPng(file.get(), *image, data);
    AtomicFile out;
    return out.open(name) && out.write(file.get(), bytes) && out.commit(syncToDisk);
}
