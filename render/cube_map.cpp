// The environment cube map that the liquid surface mirrors.
//
// Faces go into the default cube-map texture of the context, so no name is
// generated and nothing is bound. OpenGL samples a cube map only when all six
// faces are square and of one size, with complete mipmap chains; one missing
// or odd-sized picture would otherwise switch the whole reflection off. So a
// face that cannot be loaded becomes a blank grey square of the common size,
// and a face of another size is scaled to it; each such case is reported.
#include "render/cube_map.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/picture_loading.h"

namespace {

// Face GL_TEXTURE_CUBE_MAP_POSITIVE_X + index; the left picture is +x.
const char* const kFacePictures[6] = {
    "images\\forest_left.jpg",   "images\\forest_right.jpg", "images\\forest_top.jpg",
    "images\\forest_bottom.jpg", "images\\forest_back.jpg",  "images\\forest_front.jpg",
};

// The colour of a face without a picture: the window's clear colour, so
// that a missing face mirrors what an empty background shows.
const uint8_t kBlankGrey = 89;

void uploadFace(int index, int width, int height, const void* pixels)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // 3-byte pixels, rows unpadded
    gluBuild2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + index, GL_RGB, width, height, GL_RGB,
                      GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
}

}  // namespace

void loadCubeMap()
{
    CorImage* faces[6];
    for (int i = 0; i < 6; ++i) faces[i] = openPictureRGB(kFacePictures[i], "the cube-map face");

    // Every face takes the width of the first picture that loaded.
    int side = 1;
    for (CorImage* face : faces) {
        if (face != nullptr) {
            side = face->getWidth();
            break;
        }
    }

    for (int i = 0; i < 6; ++i) {
        CorImage* face = faces[i];
        if (face == nullptr) {
            const std::vector<uint8_t> blank(static_cast<size_t>(side) * side * 3, kBlankGrey);
            uploadFace(i, side, side, blank.data());
            continue;
        }
        const int width = face->getWidth();
        const int height = face->getHeight();
        if (width == side && height == side) {
            uploadFace(i, width, height, face->getPixels());
        } else {
            std::fprintf(stderr,
                         "viscofluid: cube-map face picture \"%s\" is %d x %d; scaled to %d x %d so "
                         "that all six faces are square and of one size\n",
                         kFacePictures[i], width, height, side, side);
            std::vector<uint8_t> scaled(static_cast<size_t>(side) * side * 3);
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gluScaleImage(GL_RGB, width, height, GL_UNSIGNED_BYTE, face->getPixels(), side, side,
                          GL_UNSIGNED_BYTE, scaled.data());
            glPopClientAttrib();
            uploadFace(i, side, side, scaled.data());
        }
        face->release();
    }

    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glDisable(GL_TEXTURE_CUBE_MAP);
}
