// Reads a JPEG file into an RGB image with libjpeg(-turbo).
//
// libjpeg reports errors through a callback that must not return; ours jumps
// back to the decoder with longjmp, so a damaged or foreign file gives a null
// image and a reason instead of ending the program. Grey, YCbCr and RGB files
// come out as RGB from libjpeg; CMYK files are turned into RGB here.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <sys/stat.h>

#include "platform/image.h"
#include "platform/image_internal.h"

namespace {

// The error manager first, so that libjpeg's pointer to it is also ours.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    longjmp(trap->jump, 1);
}

// Warnings are dropped, except the one for a file that ends early: libjpeg
// would fill the missing part with grey and call it a picture.
void onJpegMessage(j_common_ptr cinfo, int level) {
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) onJpegError(cinfo);
}

// Adobe's CMYK files store the inks inverted (255 = no ink); others do not.
void cmykRowToRgb(const JSAMPLE* cmyk, uint8_t* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
    }
}

// Decodes the open file. All state that must survive a longjmp lives in
// `cinfo`, `trap` and `image`, which are in memory, not in registers.
CorImage* decode(FILE* file, JpegErrorTrap* trap) {
    jpeg_decompress_struct cinfo{};
    CorImage* volatile image = nullptr;
    cinfo.err = jpeg_std_error(&trap->manager);
    trap->manager.error_exit = onJpegError;
    trap->manager.emit_message = onJpegMessage;
    if (setjmp(trap->jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (image) image->release();
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    image = corMakeImage(width, static_cast<int>(cinfo.output_height), COR_PF_R8G8B8);
    if (!image) {
        std::snprintf(trap->message, sizeof trap->message, "%s", CorLastError());
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    auto* pixels = static_cast<uint8_t*>(image->getPixels());
    // libjpeg's own pool holds the CMYK row, so jpeg_destroy frees it.
    JSAMPARRAY cmykRow =
        cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          static_cast<JDIMENSION>(width) * 4, 1)
             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* row = pixels + rowBytes * cinfo.output_scanline;
        if (cmyk) {
            jpeg_read_scanlines(&cinfo, cmykRow, 1);
            cmykRowToRgb(cmykRow[0], row, width, cinfo.saw_Adobe_marker);
        } else {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

}  // namespace

CorImage* CorOpenImage(const char* path, int fileFormat) {
    const std::string name = corFilePath(path);
    if (fileFormat != COR_FF_JPEG) {
        corSetError(name + ": cannot open file format " + std::to_string(fileFormat) +
                    ": only JPEG (258) is read");
        return nullptr;
    }
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        corSetError(name + ": " + std::strerror(errno));
        return nullptr;
    }
    // A folder opens like a file but reads as nothing; say what it is.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        corSetError(name + ": " + std::strerror(EISDIR));
        return nullptr;
    }
    JpegErrorTrap trap{};
    CorImage* image = decode(file, &trap);
    std::fclose(file);
    if (!image) corSetError(name + ": not a readable JPEG file (" + trap.message + ")");
    return image;
}
