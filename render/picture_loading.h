// Opening a sky-box picture as 8-bit RGB, no larger than a texture can take,
// with one clear line on stderr when it cannot be had, so that the caller
// can go on without it. A picture is looked for in a list of folders, the
// first that holds it being used.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The folders the pictures are looked for in, first to last (the program
// hands in platform/data_folders.h's list). Until set, or when set to none,
// the "images" folder of the working directory alone (by its full path).
void setPictureFolders(const std::vector<std::string>& folders);

// The picture `name` (a JPEG file, "forest_back.jpg") from the first of the
// picture folders that holds a file of that name, converted to 8-bit RGB;
// or null after printing which file failed (its full path), what it was
// for, and why: it is in none of the folders (each is named), or the one
// found is unreadable, corrupt, or beyond `limits` (then refused from its
// header, before any pixel is decoded). A file found but unusable is not
// passed over for one further down the list: it is the picture asked for.
// `foundAt`, when given, gets the path of the file opened.
CorImage* openPictureRGB(const char* name, const char* use, const CorImageLimits& limits,
                         std::string* foundAt = nullptr);
