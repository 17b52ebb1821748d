// Reading a PNG file back for a test with libpng's simplified API, which
// checks every chunk's CRC and the zlib stream, so a cut-short or damaged
// file is refused.
#include "tests/support/png_file.h"

#include <png.h>

#include <cstdio>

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

namespace {

// Reads an open PNG file with libpng's full API, which gives the stored
// format; an empty StoredPng when libpng fails.
StoredPng readStoredPngFrom(FILE* file)
{
    StoredPng png;
    std::vector<png_bytep> rows;  // made before setjmp: a longjmp skips no destructor
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return StoredPng{};
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    png.width = static_cast<int>(png_get_image_width(reader, info));
    png.height = static_cast<int>(png_get_image_height(reader, info));
    png.colourType = png_get_color_type(reader, info);
    png.bitDepth = png_get_bit_depth(reader, info);
    const size_t rowBytes = png_get_rowbytes(reader, info);
    png.pixels.resize(rowBytes * png.height);
    rows.resize(png.height);
    for (int y = 0; y < png.height; ++y) rows[y] = &png.pixels[y * rowBytes];
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return png;
}

}  // namespace

StoredPng readStoredPng(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return StoredPng{};
    StoredPng png = readStoredPngFrom(file);
    std::fclose(file);
    return png;
}
