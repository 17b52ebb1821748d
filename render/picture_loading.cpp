// Opening a sky-box picture as 8-bit RGB. The image layer says why a file
// could not be read; that reason goes to stderr with the file's name, once,
// and the caller draws on without the picture.
#include "render/picture_loading.h"

#include <cstdio>

CorImage* openPictureRGB(const char* path, const char* use)
{
    CorImage* image = CorOpenImage(path, COR_FF_JPEG);
    if (image != nullptr) {
        // The conversion takes the opened image over, whether or not it succeeds.
        image = CorConvertImage(image, COR_PF_R8G8B8);
    }
    if (image == nullptr) {
        const char* reason = CorLastError();
        std::fprintf(stderr, "viscofluid: cannot load %s picture \"%s\": %s; going on without it\n", use,
                     path, reason != nullptr && reason[0] != '\0' ? reason : "unknown reason");
    }
    return image;
}
