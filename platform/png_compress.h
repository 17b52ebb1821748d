// The compressed image data of a PNG file, made from an image's rows: what
// goes into the file's IDAT chunks. Used by the PNG writer only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"

// One IDAT chunk's data and the chunk's CRC-32 (over "IDAT" and the data).
struct PngDataPiece {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uint32_t chunkCrc = 0;
};

struct PngImageData {
    int colourType = 0;  // PNG's code: 2 for RGB, 6 for RGBA
    // Consecutive pieces of one zlib stream, in file order.
    std::vector<PngDataPiece> pieces;
};

// Filters and deflates the rows of `image`, top row first. False with the
// reason in `reason` when memory runs out or zlib refuses.
bool compressPngImageData(const CorImage& image, PngImageData* data, std::string* reason);
