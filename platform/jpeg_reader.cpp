// Reads a JPEG file into an RGB image with libjpeg(-turbo).
//
// The picture's size is checked against the caller's limits as soon as the
// header is read, before libjpeg or the image allocate room for the pixels:
// a header can declare 65500 x 65500 pixels in a file of a few kilobytes.
//
// libjpeg reports errors through a callback that must not return; ours jumps
// back to the decoder with longjmp, so a damaged or foreign file gives a null
// image and a reason instead of ending the program. libjpeg only warns about
// corrupt data and patches the picture up; those warnings are errors here. Grey, YCbCr and RGB files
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
    bool tooLarge;  // the message says that the picture is larger than allowed
};

[[noreturn]] void onJpegError(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    longjmp(trap->jump, 1);
}

// Whether a libjpeg warning means that the pixels are not all in the file.
// libjpeg goes on after these and fills in what it could not decode (grey
// or the last good value), so the result would look like a picture:
// - JWRN_JPEG_EOF: the file ends before the picture does;
// - JWRN_HIT_MARKER: a scan's data ends (a marker comes) before all its
//   blocks are decoded, as in a file cut short and closed with an end
//   marker, or one whose header declares more pixels than its data holds;
// - JWRN_EXTRANEOUS_DATA: bytes that belong to no segment, left over from a
//   damaged or patched file, or scan data beyond the declared picture;
// - JWRN_MUST_RESYNC: a restart marker missing or out of order, so the data
//   of some blocks is lost or misplaced;
// - JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE: entropy-coded data that does
//   not decode;
// - JWRN_BOGUS_PROGRESSION: progressive scans out of order, refining
//   coefficients that were never sent, so those come out wrong.
// The other warnings leave every pixel decoded, and are dropped:
// JWRN_NOT_SEQUENTIAL (scan parameters that a sequential file does not use;
// some encoders write zeros there), JWRN_JFIF_MAJOR (an unknown JFIF
// version number), JWRN_ADOBE_XFORM (an unknown colour transform code, the
// colour space then taken from the components), JWRN_BOGUS_ICC (only from
// reading an ICC profile, which is not done here) and JWRN_TOO_MUCH_DATA
// (a caller reading past the last row, which decode() never does).
bool meansCorruptData(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION: return true;
    default: return false;
    }
}

// Level -1 is a warning; higher levels are trace messages, always dropped.
// A warning about corrupt data ends the decoding as an error does.
void onJpegMessage(j_common_ptr cinfo, int level)
{
    if (level == -1 && meansCorruptData(cinfo->err->msg_code)) onJpegError(cinfo);
}

// Adobe's CMYK files store the inks inverted (255 = no ink); others do not.
void cmykRowToRgb(const JSAMPLE* cmyk, uint8_t* rgb, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
    }
}

// Decodes the open file, unless its header declares a picture beyond
// `limits`. All state that must survive a longjmp lives in `cinfo`, `trap`
// and `image`, which are in memory, not in registers.
CorImage* decode(FILE* file, const CorImageLimits& limits, JpegErrorTrap* trap)
{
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
    // The size is known from the header alone: refuse an unusable one
    // before libjpeg or the image allocate anything for the pixels.
    const long long declaredWidth = cinfo.image_width, declaredHeight = cinfo.image_height;
    if (declaredWidth > limits.maxWidth || declaredHeight > limits.maxHeight ||
        declaredWidth * declaredHeight > limits.maxPixels) {
        std::snprintf(trap->message, sizeof trap->message,
                      "the picture is %s pixels, larger than can be used (at most %s and %lld "
                      "pixels in all)",
                      corSizeText(declaredWidth, declaredHeight).c_str(),
                      corSizeText(limits.maxWidth, limits.maxHeight).c_str(), static_cast<long long>(limits.maxPixels));
        trap->tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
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
    JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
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

CorImage* CorOpenImage(const char* path, int fileFormat, const CorImageLimits& limits)
{
    const std::string name = corFilePath(path);
    if (fileFormat != COR_FF_JPEG) {
        corSetError(name + ": cannot open file format " + std::to_string(fileFormat) + ": only JPEG (258) is read");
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
    CorImage* image = decode(file, limits, &trap);
    std::fclose(file);
    if (!image) {
        corSetError(trap.tooLarge ? name + ": " + trap.message
                                  : name + ": not a readable JPEG file (" + trap.message + ")");
    }
    return image;
}
