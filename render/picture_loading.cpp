// Opening a sky-box picture as 8-bit RGB. The image layer says why a file
// could not be read; that reason goes to stderr with the file's name, once,
// and the caller draws on without the picture. The largest picture that can
// be used comes from OpenGL and is handed to the image layer, which refuses
// a larger one from its header before decoding it.
#include "render/picture_loading.h"

#include <algorithm>
#include <string>

#include "core/report.h"

CorImageLimits pictureLimits(GLenum maxSizeQuery)
{
    GLint glMaxSide = 0;
    glGetIntegerv(maxSizeQuery, &glMaxSide);
    const int side = std::min(static_cast<int>(glMaxSide), PICTURE_MAX_SIDE);
    CorImageLimits limits;
    limits.maxWidth = side;
    limits.maxHeight = side;
    limits.maxPixels = PICTURE_MAX_PIXELS;
    return limits;
}

CorImage* openPictureRGB(const char* path, const char* use, const CorImageLimits& limits)
{
    CorImage* image = CorOpenImage(path, COR_FF_JPEG, limits);
    if (image != nullptr) {
        // The conversion takes the opened image over, whether or not it succeeds.
        image = CorConvertImage(image, COR_PF_R8G8B8);
    }
    if (image == nullptr) {
        // The image layer's reason starts with the file's name, which the
        // line gives already.
        std::string name = path;
        std::replace(name.begin(), name.end(), '\\', '/');
        std::string reason = withoutSubject(name, CorLastError());
        if (reason.empty()) reason = "unknown reason";
        report(std::string("\"") + path + "\"",
               std::string("cannot load ") + use + " picture: " + reason + "; going on without it");
    }
    return image;
}
