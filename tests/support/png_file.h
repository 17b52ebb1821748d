// PNG files read back for tests through libpng, whatever wrote them: the
// pixels as 8-bit RGBA, top row first.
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
