// Test support for drawing tests: the window, pixel reads, a scratch working
// directory and JPEG writing, and the simulation the tests draw.
#include "tests/render/gl_test_window.h"

#include <GL/freeglut.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "render/scene_setup.h"

// Holds the simulation the drawing tests share, with helpers that save and restore GL attributes
// round a suite, read back one pixel and write files. The GL helpers need a current context, so
// openTestWindow has to come first. The two functions that damage a JPEG read it whole, change the
// bytes in memory and write them back to the same path. A file that cannot be opened throws
// std::runtime_error, which fails the test.
Simulation simulation;

void initGraphicsForSuite(Simulation& simulation)
{
    // Pushed before initGraphics so that the values from before it are saved; each push needs its
    // one endGraphicsForSuite. Objects made in between, such as display lists, outlive the pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    initGraphics(simulation);
}

void endGraphicsForSuite() { glPopAttrib(); }

Rgb backPixel(int x, int y)
{
    glFinish();
    glReadBuffer(GL_BACK);
    GLubyte p[4] = {0, 0, 0, 0};
    // Pack alignment is client state, which glPushAttrib does not save, so it stays 1 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

bool near(Rgb actual, Rgb expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

std::string toString(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The members are built before this body runs, folder first and then inFolder, so the relative
// path lands in the new directory.
ScratchDir::ScratchDir() { std::filesystem::create_directory("images"); }

void writeJpeg(const std::string& path, int width, int height, const std::function<Rgb(int x, int y)>& colourAt)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            // Rows lie top first without padding: in a picture 16 wide, pixel (2, 1) starts at
            // byte (16 + 2) * 3 = 54.
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // Both input fields must be set before jpeg_set_defaults, which chooses its settings from the
    // colour space.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE holds the quantisation entries to 8 bits, keeping the file baseline, the kind whose
    // frame header patchJpegSize searches for.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what the library still buffers, so it must come before fclose.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void writeTextFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void patchJpegSize(const std::string& path, int width, int height)
{
    std::string jpeg = readFileBytes(path);
    // The baseline frame header: marker, length (2), precision (1), height
    // (2), width (2), big-endian.
    const size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos) throw std::runtime_error(path + " has no baseline frame header");
    // High byte first: a height of 300 is stored as 1 and 44. Each field has 16 bits, so sizes
    // above 65535 lose their upper bits.
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    writeFileBytes(path, jpeg);
}

void cutJpegInHalf(const std::string& path)
{
    const std::string jpeg = readFileBytes(path);
    writeFileBytes(path, jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9");
}
