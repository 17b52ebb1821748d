// Opening a sky-box picture as 8-bit RGB. The picture is the first file of
// its name in the picture folders; the image layer says why a file could not
// be read; that reason goes to stderr with the file's full path, once, and
// the caller draws on without the picture. The largest picture that can
// be used comes from OpenGL and is handed to the image layer, which refuses
// a larger one from its header before decoding it.
#include "render/picture_loading.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/report.h"
#include "platform/data_folders.h"

namespace {

std::vector<std::string> pictureFolders;

}  // namespace

void setPictureFolders(const std::vector<std::string>& folders) { pictureFolders = folders; }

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

CorImage* openPictureRGB(const char* name, const char* use, const CorImageLimits& limits, std::string* foundAt)
{
    const std::vector<std::string> folders =
        pictureFolders.empty() ? std::vector<std::string>{dataFolders("images", "").front()} : pictureFolders;
    std::vector<std::string> tried;
    int firstError = ENOENT;
    std::string path;
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0) {
            path = candidate;
            break;
        }
        if (tried.empty()) firstError = errno;
        tried.push_back(candidate);
    }
    if (path.empty()) {
        // Named by the first place looked in; the reason names the others.
        std::string reason = std::strerror(firstError);
        for (size_t i = 1; i < tried.size(); ++i) reason += (i == 1 ? " (nor " : ", nor ") + tried[i];
        if (tried.size() > 1) reason += ")";
        report("\"" + tried.front() + "\"",
               std::string("cannot load ") + use + " picture: " + reason + "; going on without it");
        return nullptr;
    }
    if (foundAt) *foundAt = path;
    CorImage* image = CorOpenImage(path.c_str(), COR_FF_JPEG, limits);
    if (image != nullptr) {
        // The conversion takes the opened image over, whether or not it succeeds.
        image = CorConvertImage(image, COR_PF_R8G8B8);
    }
    if (image == nullptr) {
        // The image layer's reason starts with the file's name, which the
        // line gives already.
        std::string reason = withoutSubject(path, CorLastError());
        if (reason.empty()) reason = "unknown reason";
        report("\"" + path + "\"",
               std::string("cannot load ") + use + " picture: " + reason + "; going on without it");
    }
    return image;
}
