// Opening a sky-box picture as 8-bit RGB, no larger than a texture can take,
// with one clear line on stderr when it cannot be had, so that the caller
// can go on without it.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "platform/image.h"

// The largest side and pixel count of a sky-box picture, whatever OpenGL
// allows: a decoded 8192 x 8192 picture takes 192 MB, and GLU builds the
// mipmaps of a face from copies of it.
const int PICTURE_MAX_SIDE = 8192;
const int64_t PICTURE_MAX_PIXELS = int64_t{64} << 20;

// The limits for a picture that goes into a texture whose largest side
// OpenGL gives for `maxSizeQuery` (GL_MAX_TEXTURE_SIZE or
// GL_MAX_CUBE_MAP_TEXTURE_SIZE), held to the sizes above. Needs a current
// context.
CorImageLimits pictureLimits(GLenum maxSizeQuery);

// The picture at `path` (a JPEG file) converted to 8-bit RGB, or null after
// printing which file failed, what it was for, and why: it is missing,
// unreadable, corrupt, or beyond `limits` (then refused from its header,
// before any pixel is decoded).
CorImage* openPictureRGB(const char* path, const char* use, const CorImageLimits& limits);
