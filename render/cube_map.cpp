// The environment cube map that the liquid surface mirrors.
//
// Faces go into the default cube-map texture of the context, so no name is
// generated and nothing is bound. OpenGL samples a cube map only when all six
// faces are square and of one size, with complete mipmap chains; one missing
// or odd-sized picture would otherwise switch the whole reflection off. So a
// face that cannot be loaded becomes a blank grey square of the common size,
// and a face of another size is scaled to it; each such case is reported.
//
// The common size is the width of the first picture that loads, and no
// picture larger than a cube-map face can take is loaded at all, so the
// common size is bounded too. The faces are loaded one at a time: only one
// decoded picture (and its scaled copy) is held besides the texture.
#include "render/cube_map.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/report.h"
#include "render/picture_loading.h"

namespace {

// Face GL_TEXTURE_CUBE_MAP_POSITIVE_X + index; the left picture is +x.
const char* const FACE_PICTURES[6] = {
    "forest_left.jpg", "forest_right.jpg", "forest_top.jpg", "forest_bottom.jpg", "forest_back.jpg", "forest_front.jpg",
};

// The colour of a face without a picture: the window's clear colour, so
// that a missing face mirrors what an empty background shows.
const uint8_t BLANK_GREY = 89;

void uploadFace(int index, int width, int height, const void* pixels)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // 3-byte pixels, rows unpadded
    gluBuild2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + index, GL_RGB, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
}

// The side of every face: the first loaded picture's width, within what a
// face may have on a side and in all.
int commonSide(int firstWidth, const CorImageLimits& limits)
{
    const auto withinPixels = static_cast<int64_t>(std::sqrt(static_cast<double>(limits.maxPixels)));
    const int64_t side = std::min<int64_t>({firstWidth, limits.maxWidth, limits.maxHeight, withinPixels});
    return static_cast<int>(std::max<int64_t>(1, side));
}

// Uploads the picture into face `index` at side x side, scaled when it is of
// another size.
void uploadPicture(int index, const CorImage& face, int side, const std::string& path)
{
    const int width = face.getWidth();
    const int height = face.getHeight();
    if (width == side && height == side) {
        uploadFace(index, width, height, face.getPixels());
        return;
    }
    report("\"" + path + "\"", "the cube-map face is " + std::to_string(width) + " x " +
                                                                std::to_string(height) + "; scaled to " +
                                                                std::to_string(side) + " x " + std::to_string(side) +
                                                                " so that all six faces are square and of one size");
    std::vector<uint8_t> scaled(static_cast<size_t>(side) * side * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gluScaleImage(GL_RGB, width, height, GL_UNSIGNED_BYTE, face.getPixels(), side, side, GL_UNSIGNED_BYTE,
                  scaled.data());
    glPopClientAttrib();
    uploadFace(index, side, side, scaled.data());
}

}  // namespace

void loadCubeMap()
{
    const CorImageLimits limits = pictureLimits(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    int side = 0;  // set by the first picture that loads
    bool blank[6] = {};
    for (int i = 0; i < 6; ++i) {
        std::string path;
        CorImage* face = openPictureRGB(FACE_PICTURES[i], "the cube-map face", limits, &path);
        if (face == nullptr) {
            blank[i] = true;  // filled once the common side is known
            continue;
        }
        if (side == 0) side = commonSide(face->getWidth(), limits);
        uploadPicture(i, *face, side, path);
        face->release();
    }
    if (side == 0) side = 1;  // no picture at all
    for (int i = 0; i < 6; ++i) {
        if (!blank[i]) continue;
        const std::vector<uint8_t> grey(static_cast<size_t>(side) * side * 3, BLANK_GREY);
        uploadFace(i, side, side, grey.data());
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
