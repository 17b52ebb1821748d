// Reading a PNG file back for a test with libpng's simplified API, which
// checks every chunk's CRC and the zlib stream, so a cut-short or damaged
// file is refused.
#include "tests/support/png_file.h"

#include <png.h>

std::string PngPicture::rgbText(int x, int y) const
{
    const uint8_t* p = pixel(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

bool readPng(const std::string& path, PngPicture& picture, std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool read = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    if (read) {
        image.format = PNG_FORMAT_RGBA;
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
        picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
        read = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    }
    if (!read && error) *error = image.message;
    png_image_free(&image);
    return read;
}
