// The child of the kill test: saves recorded-frame-sized PNG files in a
// loop, as a recording that is started again and again does, into
//     FOLDER/image00001.png ... FOLDER/image00003.png
// each time overwriting the files of the round before with the other of two
// frames (killTestFrame()). It is meant to be killed; it stops by itself
// after a few thousand files, or at once with status 1 when a save fails.
//     frame_saver FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image.h"
#include "tests/platform/platform_test_support.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_saver FOLDER\n");
        return 2;
    }
    const std::vector<uint8_t> frames[2] = {killTestFrame(0), killTestFrame(1)};
    for (int round = 0; round < 1000; ++round) {
        for (int number = 1; number <= 3; ++number) {
            const std::string path = std::string(argv[1]) + "/image0000" + std::to_string(number) + ".png";
            CorImage* image = CorCreateImageWithPixels(KILL_TEST_WIDTH, KILL_TEST_HEIGHT, COR_PF_R8G8B8A8,
                                                       frames[(round + number) % 2].data());
            if (!image || !CorFlipImage(image, COR_AXIS_X) || !CorSaveImage(path.c_str(), COR_FF_PNG, image)) {
                std::fprintf(stderr, "frame_saver: %s\n", CorLastError());
                return 1;
            }
            image->release();
        }
    }
    return 0;
}
