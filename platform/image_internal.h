// What the image layer's files share among themselves and nobody else uses:
// making an image object, reading its rows in either stored order, recording
// why a call failed, a size as text for its messages, and turning a path written with '\' into one the file
// system understands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image.h"

// A new image of the given size and pixel format with its pixels zeroed, or
// null (with the reason recorded) when the size or the format cannot be used.
CorImage* corMakeImage(int width, int height, int format);

// Row y of the picture, counted from the top, whichever order the rows are
// stored in (a flip only marks them reversed).
const uint8_t* corImageRow(const CorImage& image, int y);

// Bytes per pixel of a pixel format, 0 for an unknown code.
int corBytesPerPixel(int format);

// Records the reason that CorLastError() reports.
void corSetError(const std::string& reason);

// "WIDTH x HEIGHT", as the layer's messages give a size.
std::string corSizeText(long long width, long long height);

// The path with every '\' taken as '/'.
std::string corFilePath(const char* path);
