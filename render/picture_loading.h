// Opening a sky-box picture as 8-bit RGB, with one clear line on stderr when
// it cannot be had, so that the caller can go on without it.
#pragma once

#include "platform/image.h"

// The picture at `path` (a JPEG file) converted to 8-bit RGB, or null after
// printing which file failed, what it was for, and why.
CorImage* openPictureRGB(const char* path, const char* use);
