// Tests of saving PNG files on the image layer's worker threads: several
// threads saving at once each get their own pictures, and a process that
// saved ends cleanly, even when an exit handler saves after the workers have
// been stopped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"
#include "platform_test_support.h"

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;

// The rows of a bottom-up RGB(A) frame, top row first, as the file holds
// them when stored with `channels` channels.
std::vector<uint8_t> topDown(const std::vector<uint8_t>& bottomUp, int width, int height, int channels) {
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

// Saves a bottom-up RGBA frame as the recording does: make, flip, save,
// release. False with the reason in CorLastError() on failure.
bool saveFrame(const std::string& path, const std::vector<uint8_t>& bottomUp) {
    CorImage* image = CorCreateImageWithPixels(WIDTH, HEIGHT, COR_PF_R8G8B8A8, bottomUp.data());
    if (!image) return false;
    const bool saved = CorFlipImage(image, COR_AXIS_X) && CorSaveImage(path.c_str(), COR_FF_PNG, image);
    image->release();
    return saved;
}

class PngSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/png_save_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(PngSaveTest, TwoThreadsSavingAtOnceEachGetTheirOwnFrames) {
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
            const Png png = readPng(dir + "/t" + std::to_string(which) + "_image0000" + std::to_string(n) + ".png");
            EXPECT_EQ(png.width, WIDTH);
            EXPECT_EQ(png.height, HEIGHT);
            EXPECT_TRUE(png.pixels == expected);
        }
    }
}

// Where the exit handler of the test below saves; a plain array, which no
// destructor touches at exit.
char savedAtExit[256];

void saveAtExit() {
    if (!saveFrame(savedAtExit, windowFrame(WIDTH, HEIGHT))) _exit(2);
}

TEST_F(PngSaveTest, ProcessEndsCleanlyAndSavesFromAnExitHandlerAfterTheWorkersStopped) {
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
    const Png png = readPng(path);
    EXPECT_EQ(png.width, WIDTH);
    EXPECT_TRUE(png.pixels == topDown(windowFrame(WIDTH, HEIGHT), WIDTH, HEIGHT, 3));
}

}  // namespace
