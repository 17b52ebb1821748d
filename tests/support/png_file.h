// PNG files read back for tests through libpng, whatever wrote them: as
// 8-bit RGBA pixels, top row first, or as the file stores them (colour type,
// bit depth and rows as written), for tests of the PNG writer itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

    const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    // "r,g,b" of a pixel, for readable expectations.
    std::string rgbText(int x, int y) const;
};

// False, with libpng's reason in `error` when given, if the file is not a
// whole, readable PNG.
bool readPng(const std::string& path, PngPicture& picture, std::string* error = nullptr);

// A PNG file as stored: libpng's colour type (PNG_COLOR_TYPE_RGB 2,
// PNG_COLOR_TYPE_RGB_ALPHA 6, ...), its bit depth, and the rows, top first,
// unconverted. All zero and empty when libpng cannot read the file.
struct StoredPng {
    int width = 0, height = 0, colourType = -1, bitDepth = 0;
    std::vector<uint8_t> pixels;
};

StoredPng readStoredPng(const std::string& path);
