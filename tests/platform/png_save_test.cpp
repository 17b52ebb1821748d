// Tests of saving PNG files: files read back through libpng give exactly the
// pixels saved, for every kind of picture the compression treats its own
// way (flat, picture-like, noise that does not compress, alpha, sizes that
// make one band or many, one-row bands), on all cores and on one; several
// threads saving at once each get their own pictures; and a process that
// saved ends cleanly, even when an exit handler saves after the image
// layer's worker threads have been stopped.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;

// The rows of a bottom-up RGB(A) frame, top row first, as the file holds
// them when stored with `channels` channels.
std::vector<uint8_t> topDown(const std::vector<uint8_t>& bottomUp, int width, int height, int channels)
{
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(width) * height * channels);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bottomUp[(static_cast<size_t>(y) * width + x) * 4];
            rows.insert(rows.end(), p, p + channels);
        }
    }
    return rows;
}

// Smooth shading with a fine grain, as in the sky picture or a textured
// surface: no runs, and only short repeats far apart.
std::vector<uint8_t> pictureLike(int width, int height, int bytesPerPixel)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel);
    const std::vector<uint8_t> grain = pattern(width, height, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            uint8_t* p = &pixels[i * bytesPerPixel];
            const int g = grain[i] % 6;
            p[0] = static_cast<uint8_t>(60 + x / 9 + g);
            p[1] = static_cast<uint8_t>(120 + (x + y) / 17 + g);
            p[2] = static_cast<uint8_t>(200 - y / 6 + g / 2);
            if (bytesPerPixel == 4) p[3] = 255;
        }
    }
    return pixels;
}

// What a saved image's file holds: the rows top first (reversed by a flip)
// and an RGBA image as RGB when all its alpha is 255.
struct Expected {
    int colourType;
    std::vector<uint8_t> rows;
};

Expected expectedFile(int width, int height, int bytesPerPixel, const std::vector<uint8_t>& pixels, bool flipped)
{
    bool opaque = true;
    if (bytesPerPixel == 4) {
        for (size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
    }
    const int channels = bytesPerPixel == 4 && !opaque ? 4 : 3;
    Expected expected{channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, {}};
    expected.rows.reserve(static_cast<size_t>(width) * height * channels);
    for (int row = 0; row < height; ++row) {
        const int y = flipped ? height - 1 - row : row;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * bytesPerPixel];
            expected.rows.insert(expected.rows.end(), p, p + channels);
        }
    }
    return expected;
}

// Saves a bottom-up RGBA frame as the recording does: make, flip, save,
// release. False with the reason in CorLastError() on failure.
bool saveFrame(const std::string& path, const std::vector<uint8_t>& bottomUp)
{
    CorImage* image = CorCreateImageWithPixels(WIDTH, HEIGHT, COR_PF_R8G8B8A8, bottomUp.data());
    if (!image) return false;
    const bool saved = CorFlipImage(image, COR_AXIS_X) && CorSaveImage(path.c_str(), COR_FF_PNG, image);
    image->release();
    return saved;
}

class PngSaveTest : public ::testing::Test {
protected:
    TempFolder folder{"png_save_test"};
    const std::string dir = folder.path();
};

TEST_F(PngSaveTest, FilesReadBackAsExactlyThePixelsSaved)
{
    struct Picture {
        const char* name;
        int width, height, bytesPerPixel;
        std::vector<uint8_t> pixels;
        bool flipped;
    };
    std::vector<Picture> pictures;
    pictures.push_back({"window frame, flipped", WIDTH, HEIGHT, 4, windowFrame(WIDTH, HEIGHT), true});
    // Alpha below 255 in the first row written, or only in the very last.
    pictures.push_back({"alpha in the first row", WIDTH, HEIGHT, 4, windowFrame(WIDTH, HEIGHT), true});
    pictures.back().pixels[pictures.back().pixels.size() - 1] = 0;
    pictures.push_back({"alpha in the last pixel", WIDTH, HEIGHT, 4, windowFrame(WIDTH, HEIGHT), false});
    pictures.back().pixels.back() = 254;
    pictures.push_back({"picture-like RGBA, odd size", 1023, 767, 4, pictureLike(1023, 767, 4), true});
    pictures.push_back({"picture-like RGB, odd size", 1021, 769, 3, pictureLike(1021, 769, 3), false});
    pictures.push_back({"noise RGBA, stored", 997, 601, 4, pattern(997, 601, 4), false});
    pictures.push_back({"noise RGB, stored", 997, 601, 3, pattern(997, 601, 3), true});
    pictures.push_back(
        {"one flat colour, many bands", 2000, 1000, 4, std::vector<uint8_t>(size_t{2000} * 1000 * 4, 255), true});
    pictures.push_back({"rows alone in their bands", 11000, 3, 3, pictureLike(11000, 3, 3), false});
    pictures.push_back({"one pixel wide", 1, 700, 4, pictureLike(1, 700, 4), true});
    pictures.push_back({"one translucent pixel", 1, 1, 4, {10, 20, 30, 40}, false});
    pictures.push_back({"one RGB pixel", 1, 1, 3, {10, 20, 30}, false});

    const std::string path = dir + "/image00001.png";
    for (const Picture& picture : pictures) {
        const Expected expected =
            expectedFile(picture.width, picture.height, picture.bytesPerPixel, picture.pixels, picture.flipped);
        for (const bool oneCore : {false, true}) {
            SCOPED_TRACE(std::string(picture.name) + (oneCore ? ", one core" : ", all cores"));
            {
                std::unique_ptr<OneCore> limit(oneCore ? new OneCore : nullptr);
                CorImage* image = CorCreateImageWithPixels(picture.width, picture.height,
                                                           picture.bytesPerPixel == 4 ? COR_PF_R8G8B8A8 : COR_PF_R8G8B8,
                                                           picture.pixels.data());
                ASSERT_NE(image, nullptr) << CorLastError();
                if (picture.flipped) CorFlipImage(image, COR_AXIS_X);
                ASSERT_TRUE(CorSaveImage(path.c_str(), COR_FF_PNG, image)) << CorLastError();
                image->release();
            }
            const StoredPng png = readStoredPng(path);
            EXPECT_EQ(png.width, picture.width);
            EXPECT_EQ(png.height, picture.height);
            EXPECT_EQ(png.bitDepth, 8);
            EXPECT_EQ(png.colourType, expected.colourType);
            EXPECT_TRUE(png.pixels == expected.rows);
        }
    }
}

TEST_F(PngSaveTest, TwoThreadsSavingAtOnceEachGetTheirOwnFrames)
{
    // Two different frames, so that bands handed to the wrong file show.
    std::vector<uint8_t> frames[2] = {windowFrame(WIDTH, HEIGHT), windowFrame(WIDTH, HEIGHT)};
    for (size_t i = 0; i < frames[1].size(); i += 4) frames[1][i] ^= 0x55;
    constexpr int SAVES = 6;
    std::string errors[2];
    auto saver = [&](int which) {
        for (int n = 1; n <= SAVES; ++n) {
            const std::string path = dir + "/t" + std::to_string(which) + "_image0000" + std::to_string(n) + ".png";
            if (!saveFrame(path, frames[which]) && errors[which].empty()) errors[which] = CorLastError();
        }
    };
    std::thread first(saver, 0), second(saver, 1);
    first.join();
    second.join();
    for (int which = 0; which < 2; ++which) {
        EXPECT_EQ(errors[which], "");
        const std::vector<uint8_t> expected = topDown(frames[which], WIDTH, HEIGHT, 3);
        for (int n = 1; n <= SAVES; ++n) {
            SCOPED_TRACE("thread " + std::to_string(which) + ", file " + std::to_string(n));
            const StoredPng png =
                readStoredPng(dir + "/t" + std::to_string(which) + "_image0000" + std::to_string(n) + ".png");
            EXPECT_EQ(png.width, WIDTH);
            EXPECT_EQ(png.height, HEIGHT);
            EXPECT_TRUE(png.pixels == expected);
        }
    }
}

// Where the exit handler of the test below saves; a plain array, which no
// destructor touches at exit.
char savedAtExit[256];

void saveAtExit()
{
    if (!saveFrame(savedAtExit, windowFrame(WIDTH, HEIGHT))) _exit(2);
}

TEST_F(PngSaveTest, ProcessEndsCleanlyAndSavesFromAnExitHandlerAfterTheWorkersStopped)
{
    // A fresh process, so that the workers start in it: the handler is
    // registered before them and thus runs after they have been stopped.
    // That process runs this test again, with a folder of its own: it is
    // told the parent's in its environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const parentDir = std::getenv("PNG_SAVE_TEST_DIR");
    const std::string where = parentDir ? parentDir : dir;
    setenv("PNG_SAVE_TEST_DIR", where.c_str(), 1);
    if (parentDir) rmdir(dir.c_str());  // the child's own folder, unused
    const std::string path = where + "/image00002.png";
    EXPECT_EXIT(
        {
            std::snprintf(savedAtExit, sizeof savedAtExit, "%s", path.c_str());
            std::atexit(saveAtExit);
            if (!saveFrame(where + "/image00001.png", windowFrame(WIDTH, HEIGHT))) _exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("PNG_SAVE_TEST_DIR");
    const StoredPng png = readStoredPng(path);
    EXPECT_EQ(png.width, WIDTH);
    EXPECT_TRUE(png.pixels == topDown(windowFrame(WIDTH, HEIGHT), WIDTH, HEIGHT, 3));
}

}  // namespace
