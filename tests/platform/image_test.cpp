// Tests of the image layer: JPEG reading, pixel conversion, flipping, making
// images from pixels and PNG writing, and the reasons given when they fail.
// JPEG files are written here with libjpeg and PNG files read back with
// libpng, so each direction is checked against the libraries themselves.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/image_internal.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"

namespace {

// F_OK asks whether the path resolves, not whether it can be read. The failed-save test uses this
// to show that nothing was left behind.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file that cannot be opened gives an empty string, because the stream iterator is then at its
// end from the start.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller opens it. An existing file is replaced, which lets a test read a
// JPEG, change it and write it back under the same name.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes `pixels` (components bytes per pixel) as a JPEG in the colour space,
// with a restart marker every `restartInterval` MCU rows when it is not 0.
void writeJpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
               const std::vector<uint8_t>& pixels, int restartInterval = 0)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // an error through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so it is set first. They also reset the quality and
    // the restart interval, so both of those are set afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // libjpeg counts this in MCU rows, which are 16 pixel rows each with the default colour
    // subsampling. An interval of 1 thus cuts a 64-row RGB picture into four stretches with RST0,
    // RST1 and RST2 between them.
    cinfo.restart_in_rows = restartInterval;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines reads the row without changing it, but its type is not const, hence
        // the cast. It also advances next_scanline, which ends the loop. Row 2 of a 64-pixel-wide
        // RGB picture starts at byte 2 * 64 * 3 = 384.
        JSAMPROW row = const_cast<JSAMPLE*>(&pixels[cinfo.next_scanline * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes out what libjpeg still buffers together with the end marker, so it must
    // come before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The offset of the first marker 0xFF `code` in a JPEG file's bytes.
size_t markerAt(const std::string& jpeg, uint8_t code)
{
    // The braces make a string of these two bytes; parentheses would take the first as a repeat
    // count. Within the compressed data a literal 0xFF is followed by a zero byte, so pixel data
    // cannot pass for a marker. A marker that is absent gives npos, which callers do not check:
    // they look for markers that the file they just wrote contains.
    return jpeg.find(std::string{'\xFF', static_cast<char>(code)});
}

// Returns a copy, so it can still be compared after the image has been flipped or released. The
// range takes the rows as packed without padding, and bytesPerPixel must fit the image's format: 3
// for RGB, 4 for RGBA.
std::vector<uint8_t> pixelsOf(const CorImage* image, int bytesPerPixel)
{
    const auto* p = static_cast<const uint8_t*>(image->getPixels());
    return {p, p + static_cast<size_t>(image->getWidth()) * image->getHeight() * bytesPerPixel};
}

// GoogleTest builds a new fixture for each test, so each starts with its own TempFolder. `dir` is
// initialised from `folder` and must stay declared after it.
class ImageTest : public ::testing::Test {
protected:
    TempFolder folder{"image_test"};
    const std::string dir = folder.path();
};

TEST_F(ImageTest, JpegOpensAsRgbWithRowsTopFirstAndColoursKept)
{
    const int width = 64, height = 48;
    std::vector<uint8_t> pixels(width * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(y * width + x) * 3];
            // Each channel changes in its own direction, so swapped channels, swapped axes or
            // reversed rows would show. The largest values, 63 * 4 = 252 and 47 * 5 = 235, and the
            // smallest blue, 200 - 63 - 47 = 90, fit a byte without wrapping. Smooth slopes also
            // keep the JPEG loss small.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(200 - x - y);
        }
    }
    writeJpeg(dir + "/picture.jpg", width, height, 3, JCS_RGB, pixels);

    // The separator '\' is taken as '/'.
    CorImage* image = CorOpenImage((dir + "\\picture.jpg").c_str(), COR_FF_JPEG);
    ASSERT_NE(image, nullptr) << CorLastError();
    EXPECT_EQ(image->getWidth(), width);
    EXPECT_EQ(image->getHeight(), height);
    EXPECT_EQ(image->getFormat(), COR_PF_R8G8B8);
    const std::vector<uint8_t> decoded = pixelsOf(image, 3);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - pixels[i]));
    // JPEG is lossy, so small differences are accepted. A real mistake is far larger: with
    // reversed rows the green of row 0 would be 235 instead of 0.
    EXPECT_LE(worst, 8);
    image->release();
}

TEST_F(ImageTest, GreyAndCmykJpegsOpenAsRgb)
{
    const int size = 16;
    writeJpeg(dir + "/grey.jpg", size, size, 1, JCS_GRAYSCALE, std::vector<uint8_t>(size * size, 90));
    // libjpeg marks CMYK files as Adobe's, whose inks are stored inverted:
    // (255, 0, 255, 255) is no cyan, full magenta, no yellow, no black.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < size * size; ++i) cmyk.insert(cmyk.end(), {255, 0, 255, 255});
    writeJpeg(dir + "/cmyk.jpg", size, size, 4, JCS_CMYK, cmyk);

    // Full magenta absorbs green and lets red and blue through, hence 255, 0, 255. If the inks
    // were not taken as inverted, the colour would come out quite different.
    struct Case {
        const char* file;
        int r, g, b;
    } cases[] = {{"grey.jpg", 90, 90, 90}, {"cmyk.jpg", 255, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CorImage* image = CorOpenImage((dir + "/" + c.file).c_str(), COR_FF_JPEG);
        ASSERT_NE(image, nullptr) << CorLastError();
        EXPECT_EQ(image->getFormat(), COR_PF_R8G8B8);
        const std::vector<uint8_t> p = pixelsOf(image, 3);
        // A step of 37 pixels is two rows and five columns in a picture 16 wide, so the seven
        // samples (0, 37, up to 222) fall in seven different columns.
        for (int i = 0; i < size * size; i += 37) {
            EXPECT_NEAR(p[i * 3], c.r, 3);
            EXPECT_NEAR(p[i * 3 + 1], c.g, 3);
            EXPECT_NEAR(p[i * 3 + 2], c.b, 3);
        }
        image->release();
    }
}

TEST_F(ImageTest, UnreadableFilesGiveNullAndAReasonNamingTheFile)
{
    writeJpeg(dir + "/whole.jpg", 64, 64, 3, JCS_RGB, pattern(64, 64, 3));
    const std::string whole = readFile(dir + "/whole.jpg");
    // The pattern hardly compresses, so most of the file is pixel data and the cut falls inside
    // it. This copy has no end marker and the reader runs out of input, while closed.jpg below is
    // the same half with an end marker (FF D9) added.
    writeFile(dir + "/half.jpg", whole.substr(0, whole.size() / 2));
    // Damaged files that libjpeg decodes with a warning and patches up.
    writeFile(dir + "/closed.jpg", whole.substr(0, whole.size() / 2) + "\xFF\xD9");
    std::string taller = whole;
    // The frame header starts with the marker (2 bytes), the length (2) and the sample precision
    // (1). The height follows with its high byte at offset 5 and its low byte at offset 6.
    taller[markerAt(taller, 0xC0) + 6] = 128;  // the height's low byte: 64 rows become 128
    writeFile(dir + "/taller.jpg", taller);
    std::string stray = whole;
    // The bytes go in front of a quantisation table's marker, where the reader expects a marker at
    // once. None of them is zero, so the literal is inserted whole.
    stray.insert(markerAt(stray, 0xDB), "\x01\x02\x03");
    writeFile(dir + "/stray.jpg", stray);
    writeJpeg(dir + "/restarts.jpg", 64, 64, 3, JCS_RGB, pattern(64, 64, 3), 1);
    std::string resync = readFile(dir + "/restarts.jpg");
    // Offset 1 is the code byte after 0xFF. Restart markers are numbered in sequence from RST0, so
    // a 3 in first place does not fit.
    resync[markerAt(resync, 0xD0) + 1] = '\xD3';  // RST3 where RST0 belongs
    writeFile(dir + "/resync.jpg", resync);
    writeFile(dir + "/text.jpg", "this is not a picture\n");
    writeFile(dir + "/empty.jpg", "");
    mkdir((dir + "/folder.jpg").c_str(), 0755);

    // `reason` is looked for anywhere in the message. The entries in brackets pin down libjpeg's
    // whole warning, including the numbers it fills in.
    struct Case {
        const char* file;
        int format;
        const char* reason;
    } cases[] = {
        {"missing.jpg", COR_FF_JPEG, "No such file or directory"},
        {"text.jpg", COR_FF_JPEG, "Not a JPEG file"},
        {"empty.jpg", COR_FF_JPEG, "Empty input file"},
        {"folder.jpg", COR_FF_JPEG, "Is a directory"},
        {"half.jpg", COR_FF_JPEG, "Premature end"},
        {"closed.jpg", COR_FF_JPEG, "(Corrupt JPEG data: premature end of data segment)"},
        {"taller.jpg", COR_FF_JPEG, "(Corrupt JPEG data: premature end of data segment)"},
        {"stray.jpg", COR_FF_JPEG, "(Corrupt JPEG data: 3 extraneous bytes before marker 0xdb)"},
        {"resync.jpg", COR_FF_JPEG, "(Corrupt JPEG data: found marker 0xd3 instead of RST0)"},
        {"whole.jpg", COR_FF_PNG, "only JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        EXPECT_EQ(CorOpenImage(path.c_str(), c.format), nullptr);
        const std::string error = CorLastError();
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the path.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The most memory this process has had in memory at once, in bytes.
size_t peakResidentBytes()
{
    // Linux gives ru_maxrss in kilobytes. The figure does not fall when memory is freed, so even a
    // short-lived buffer shows in it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

TEST_F(ImageTest, PicturesBeyondTheLimitsAreRefusedFromTheHeaderAlone)
{
    // A few kilobytes of data under a header that declares 65500 x 8000 pixels.
    writeJpeg(dir + "/huge.jpg", 128, 128, 3, JCS_RGB, pattern(128, 128, 3));
    std::string huge = readFile(dir + "/huge.jpg");
    const size_t frame = markerAt(huge, 0xC0);
    // The header stores height before width, each with the high byte first: 0x1F40 is 8000 and
    // 0xFFDC is 65500. That width is still within libjpeg's own maximum, so the refusal has to
    // come from the limits passed in.
    huge.replace(frame + 5, 4, "\x1F\x40\xFF\xDC");  // height 8000, width 65500
    writeFile(dir + "/huge.jpg", huge);
    writeJpeg(dir + "/wide.jpg", 200, 8, 3, JCS_RGB, pattern(200, 8, 3));
    writeJpeg(dir + "/tall.jpg", 8, 200, 3, JCS_RGB, pattern(8, 200, 3));
    writeJpeg(dir + "/square.jpg", 64, 64, 3, JCS_RGB, pattern(64, 64, 3));

    // The limits are inclusive: 64 x 64 is exactly 4096 pixels and opens. The three refused square
    // cases each lower one limit by one, so each limit is shown to count by itself.
    const CorImageLimits sixtyFour{64, 64, 4096};
    struct Case {
        const char* file;
        CorImageLimits limits;
        const char* reason;  // null: the picture opens
    } cases[] = {
        {"huge.jpg",
         {8192, 8192, 64 << 20},
         "the picture is 65500 x 8000 pixels, larger than can be used (at most 8192 x 8192 and 67108864 pixels in "
         "all)"},
        {"wide.jpg", {100, 100, 1 << 20}, "200 x 8 pixels"},
        {"tall.jpg", {100, 100, 1 << 20}, "8 x 200 pixels"},
        {"square.jpg", {64, 64, 4095}, "64 x 64 pixels, larger than can be used (at most 64 x 64 and 4095 pixels"},
        {"square.jpg", {63, 64, 4096}, "at most 63 x 64"},
        {"square.jpg", {64, 63, 4096}, "at most 64 x 63"},
        {"square.jpg", sixtyFour, nullptr},
        {"wide.jpg", {200, 8, 1600}, nullptr},
    };
    // Taken after the test files are written, so that making them does not count against the opens
    // below.
    const size_t peakBefore = peakResidentBytes();
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        SCOPED_TRACE(path + " within " + std::to_string(c.limits.maxWidth) + " x " +
                     std::to_string(c.limits.maxHeight) + ", " + std::to_string(c.limits.maxPixels));
        CorImage* image = CorOpenImage(path.c_str(), COR_FF_JPEG, c.limits);
        if (c.reason == nullptr) {
            ASSERT_NE(image, nullptr) << CorLastError();
            image->release();
            continue;
        }
        EXPECT_EQ(image, nullptr);
        const std::string error = CorLastError();
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Nothing was made for the pixels of the refused pictures (1.5 GB for
    // the huge one).
    EXPECT_LT(peakResidentBytes(), peakBefore + (64u << 20));
}

TEST_F(ImageTest, ZeroedScanParametersOfASequentialFileAreTolerated)
{
    // Some encoders write zeros where a sequential file's scan header holds
    // its spectral range (0 to 63); libjpeg warns and decodes every pixel.
    writeJpeg(dir + "/whole.jpg", 64, 64, 3, JCS_RGB, pattern(64, 64, 3));
    std::string zeroed = readFile(dir + "/whole.jpg");
    const size_t scan = markerAt(zeroed, 0xDA);
    // The component count follows the marker (2 bytes) and the length (2). The cast keeps a byte
    // above 127 from turning into a huge size_t.
    const size_t components = static_cast<uint8_t>(zeroed[scan + 4]);
    // Two bytes per component follow the count, then the start and the end of the spectral range.
    // With three components the end lies at scan + 5 + 6 + 1 = scan + 12.
    zeroed[scan + 5 + 2 * components + 1] = 0;  // the end of the spectral range
    writeFile(dir + "/zeroed.jpg", zeroed);

    CorImage* whole = CorOpenImage((dir + "/whole.jpg").c_str(), COR_FF_JPEG);
    CorImage* tolerated = CorOpenImage((dir + "/zeroed.jpg").c_str(), COR_FF_JPEG);
    ASSERT_NE(whole, nullptr) << CorLastError();
    ASSERT_NE(tolerated, nullptr) << CorLastError();
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
    EXPECT_TRUE(pixelsOf(tolerated, 3) == pixelsOf(whole, 3));
    whole->release();
    tolerated->release();
}

TEST(Image, ConvertsBetweenRgbAndRgba)
{
    const std::vector<uint8_t> rgb = pattern(5, 3, 3);
    CorImage* image = CorCreateImageWithPixels(5, 3, COR_PF_R8G8B8, rgb.data());
    ASSERT_NE(image, nullptr);
    // The conversion takes over the image it is given, so its result replaces the pointer and the
    // old one is neither used nor released.
    image = CorConvertImage(image, COR_PF_R8G8B8A8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), COR_PF_R8G8B8A8);
    const std::vector<uint8_t> rgba = pixelsOf(image, 4);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(rgba[i * 4], rgb[i * 3]);
        EXPECT_EQ(rgba[i * 4 + 1], rgb[i * 3 + 1]);
        EXPECT_EQ(rgba[i * 4 + 2], rgb[i * 3 + 2]);
        // RGB has no alpha, so the added channel must be opaque.
        EXPECT_EQ(rgba[i * 4 + 3], 255);
    }
    image = CorConvertImage(image, COR_PF_R8G8B8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelsOf(image, 3), rgb);
    // An unknown format consumes the image and says why.
    EXPECT_EQ(CorConvertImage(image, 999), nullptr);
    EXPECT_NE(std::string(CorLastError()).find("999"), std::string::npos);
    EXPECT_EQ(CorConvertImage(nullptr, COR_PF_R8G8B8), nullptr);
}

TEST(Image, MadeFromACopyOfThePixels)
{
    // A larger flipped image made and released just before leaves nothing
    // of itself in the next one.
    const std::vector<uint8_t> large = pattern(64, 64, 4);
    CorImage* earlier = CorCreateImageWithPixels(64, 64, COR_PF_R8G8B8A8, large.data());
    ASSERT_NE(earlier, nullptr);
    CorFlipImage(earlier, COR_AXIS_X);
    earlier->release();

    std::vector<uint8_t> rgba = pattern(4, 2, 4);
    const std::vector<uint8_t> original = rgba;
    CorImage* image = CorCreateImageWithPixels(4, 2, COR_PF_R8G8B8A8, rgba.data());
    ASSERT_NE(image, nullptr);
    // Overwrites the caller's buffer after the image was made. An image that merely pointed at it
    // would now show zeros instead of `original`.
    rgba.assign(rgba.size(), 0);
    EXPECT_EQ(image->getWidth(), 4);
    EXPECT_EQ(image->getHeight(), 2);
    EXPECT_EQ(pixelsOf(image, 4), original);
    image->release();
}

// The bytes of this process that are in memory now.
size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(Image, ReleasingAnImageGivesItsMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
    const size_t MB = 1 << 20;
    const int side = 4096;  // 64 MB of RGBA
    const std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 7);
    // Measured once the source vector is filled, so its own 64 MB is in both readings and cancels
    // out.
    const size_t before = residentBytes();
    CorImage* image = CorCreateImageWithPixels(side, side, COR_PF_R8G8B8A8, pixels.data());
    ASSERT_NE(image, nullptr);
    // Shows that the image's pixels really are in memory. Without this, the check after the
    // release could pass with nothing given back.
    ASSERT_GT(residentBytes(), before + 48 * MB);
    image->release();
    EXPECT_LT(residentBytes(), before + 16 * MB);
}

TEST(Image, UnusableSizesAndFormatsAreRefusedWithAReason)
{
    // Four bytes are far fewer than most of the sizes below claim, so a refusal has to come before
    // any pixel is read.
    const uint8_t pixel[4] = {};
    // 46341 is the smallest side whose square no longer fits a 32-bit int: 46341 * 46341 =
    // 2147488281, above 2147483647. INT_MAX on both sides is the extreme case.
    struct Case {
        int width, height, format;
        const void* pixels;
        const char* reason;
    } cases[] = {
        {0, 10, COR_PF_R8G8B8A8, pixel, "positive"},
        {10, -1, COR_PF_R8G8B8, pixel, "positive"},
        {INT_MAX, INT_MAX, COR_PF_R8G8B8A8, pixel, "too large"},
        {46341, 46341, COR_PF_R8G8B8, pixel, "too large"},
        {1, 1, 12345, pixel, "12345"},
        {1, 1, COR_PF_R8G8B8A8, nullptr, "no pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(CorCreateImageWithPixels(c.width, c.height, c.format, c.pixels), nullptr);
        EXPECT_NE(std::string(CorLastError()).find(c.reason), std::string::npos) << CorLastError();
    }
}

TEST(Image, FlipReversesTheRowOrder)
{
    // One row has nothing to swap, two rows make a single pair, and five leave a middle row that
    // must stay in place.
    for (int height : {1, 2, 5}) {
        SCOPED_TRACE(height);
        const int width = 3;
        std::vector<uint8_t> rows(width * height * 4);
        // Each byte holds the number of its row. A row takes 3 * 4 = 12 bytes, so byte 25 gets 2.
        // After a flip, a byte that held r must hold height - 1 - r.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i / (width * 4));
        CorImage* image = CorCreateImageWithPixels(width, height, COR_PF_R8G8B8A8, rows.data());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(CorFlipImage(image, COR_AXIS_X));
        const std::vector<uint8_t> flipped = pixelsOf(image, 4);
        for (size_t i = 0; i < flipped.size(); ++i) {
            ASSERT_EQ(flipped[i], height - 1 - rows[i]) << "byte " << i;
        }
        // An unknown axis is refused and the rows stay as they were.
        EXPECT_FALSE(CorFlipImage(image, 2));
        EXPECT_EQ(pixelsOf(image, 4), flipped);
        // Flipping twice, without looking in between, gives the rows back.
        CorFlipImage(image, COR_AXIS_X);
        CorFlipImage(image, COR_AXIS_X);
        EXPECT_EQ(pixelsOf(image, 4), flipped);
        // The two flips above cancelled out, so the picture is still flipped here and one more
        // flip brings back the original order.
        CorFlipImage(image, COR_AXIS_X);
        EXPECT_EQ(pixelsOf(image, 4), rows);
        image->release();
    }
    EXPECT_FALSE(CorFlipImage(nullptr, COR_AXIS_X));
}

TEST_F(ImageTest, SavedPngReadsBackWithTheSamePixels)
{
    struct Case {
        int format, bytesPerPixel, colourType;
    } cases[] = {{COR_PF_R8G8B8A8, 4, PNG_COLOR_TYPE_RGB_ALPHA}, {COR_PF_R8G8B8, 3, PNG_COLOR_TYPE_RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int width = 37, height = 23;
        // The noise gives the RGBA picture alpha values below 255, so its alpha channel has to be
        // stored. An opaque picture would be saved as RGB, as the next test shows.
        const std::vector<uint8_t> pixels = pattern(width, height, c.bytesPerPixel);
        CorImage* image = CorCreateImageWithPixels(width, height, c.format, pixels.data());
        ASSERT_NE(image, nullptr);
        // Written as the recording names its files, with a '\' separator.
        ASSERT_TRUE(CorSaveImage((dir + "\\image00001.png").c_str(), COR_FF_PNG, image)) << CorLastError();
        image->release();
        // Read back through a '/' path, which shows that the '\' was taken as a separator and not
        // as part of the file name.
        const StoredPng png = readStoredPng(dir + "/image00001.png");
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.pixels, pixels);
    }
}

TEST_F(ImageTest, RecordedFrameIsSavedTopRowFirstAsRgbWhenOpaque)
{
    const int width = 1024, height = 768;
    const std::vector<uint8_t> opaque = windowFrame(width, height);
    std::vector<uint8_t> translucent = opaque;
    // Index 3 is the alpha of the first pixel in the buffer, which the flip moves into the last
    // row. Opacity therefore cannot be judged from the first rows alone.
    translucent[3] = 254;  // the bottom-left pixel, the last one written

    struct Case {
        const char* name;
        const std::vector<uint8_t>* bottomUp;
        bool oneCore;
        int colourType;
    } cases[] = {
        {"opaque, all cores", &opaque, false, PNG_COLOR_TYPE_RGB},
        {"opaque, one core", &opaque, true, PNG_COLOR_TYPE_RGB},
        {"one translucent pixel", &translucent, false, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/image00001.png";
        {
            // A null pointer means no limit. The enclosing block ends the limit before the file is
            // read back.
            std::unique_ptr<OneCore> limit(c.oneCore ? new OneCore : nullptr);
            CorImage* image = CorCreateImageWithPixels(width, height, COR_PF_R8G8B8A8, c.bottomUp->data());
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(CorFlipImage(image, COR_AXIS_X));
            ASSERT_TRUE(CorSaveImage(path.c_str(), COR_FF_PNG, image)) << CorLastError();
            image->release();
        }
        const int channels = c.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
        std::vector<uint8_t> topDown;
        // The frame is stored bottom row first, so going down from y = 767 to 0 lists the rows as
        // the file should hold them. Copying `channels` bytes leaves out the alpha when the file
        // is RGB.
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &(*c.bottomUp)[(static_cast<size_t>(y) * width + x) * 4];
                topDown.insert(topDown.end(), p, p + channels);
            }
        }
        const StoredPng png = readStoredPng(path);
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_TRUE(png.pixels == topDown);
    }
}

TEST_F(ImageTest, FailedSaveNamesThePathAndLeavesNoFile)
{
    const std::vector<uint8_t> pixels = pattern(64, 64, 4);
    CorImage* image = CorCreateImageWithPixels(64, 64, COR_PF_R8G8B8A8, pixels.data());
    ASSERT_NE(image, nullptr);

    // The folder "shots" is not created by the test, and saving must report that instead of making
    // it.
    const std::string inMissingFolder = dir + "/shots/image00001.png";
    EXPECT_FALSE(CorSaveImage(inMissingFolder.c_str(), COR_FF_PNG, image));
    EXPECT_EQ(std::string(CorLastError()), inMissingFolder + ": No such file or directory");

    const std::string asJpeg = dir + "/image.jpg";
    EXPECT_FALSE(CorSaveImage(asJpeg.c_str(), COR_FF_JPEG, image));
    EXPECT_NE(std::string(CorLastError()).find(asJpeg + ": "), std::string::npos);
    EXPECT_FALSE(exists(asJpeg));

    // A file size limit makes the write fail part way, as a full disk would.
    const std::string tooLarge = dir + "/large.png";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Lowering just the soft limit lets the process raise it again without privileges. The picture
    // is 64 * 64 * 4 = 16384 bytes of noise, so its PNG goes well past 1000 bytes.
    limit.rlim_cur = 1000;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with the error "File too large" instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked after the limit and the signal handler are restored, since
    // both apply to the whole process, including files that test output may go to.
    const bool written = CorSaveImage(tooLarge.c_str(), COR_FF_PNG, image);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    const std::string error = CorLastError();
    EXPECT_EQ(error.rfind(tooLarge + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_FALSE(exists(tooLarge));

    // A null image is refused before a file appears. The real image is still owned here, since
    // failed saves do not consume it, and is released once at the end.
    EXPECT_FALSE(CorSaveImage((dir + "/none.png").c_str(), COR_FF_PNG, nullptr));
    EXPECT_FALSE(exists(dir + "/none.png"));
    image->release();
}

// Asking for a row outside a picture is the caller's fault: the build the
// tests run in stops there with a line that says what went wrong.
TEST(ImageDeathTest, ARowOutsideThePictureStopsWithAMessage)
{
#ifdef NDEBUG
    // With NDEBUG an assert compiles to nothing, so a bad row would not stop the process and there
    // would be no death to observe.
    GTEST_SKIP() << "built without asserts";
#else
    const std::vector<uint8_t> rgb(2 * 2 * 3, 7);
    CorImage* image = CorCreateImageWithPixels(2, 2, COR_PF_R8G8B8, rgb.data());
    ASSERT_NE(image, nullptr);
    // Row 1 is the last valid row of a two-row picture. The calls below step just past each end,
    // with 2 and -1.
    EXPECT_EQ(corImageRow(*image, 1)[0], 7);
    // EXPECT_DEATH runs the call in a child process, so this one carries on and can still release
    // the image.
    EXPECT_DEATH(corImageRow(*image, 2), "image: a row outside the picture");
    EXPECT_DEATH(corImageRow(*image, -1), "image: a row outside the picture");
    image->release();
#endif
}

}  // namespace
