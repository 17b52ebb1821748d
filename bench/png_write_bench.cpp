// What one recorded frame costs in the image layer: making the image from
// the read-back pixels, flipping it and saving it as PNG (1024 x 768 RGBA),
// and what loading one sky-box face costs (JPEG decode of 512 x 512).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image.h"

namespace {

// A frame like the program's: the grey clear colour with a floor grid, a
// sky picture behind, and a blob of shaded blue spheres in the middle.
std::vector<uint8_t> plausibleFrame(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            int r = 89, g = 89, b = 89;
            if (y > height / 2) {  // sky gradient in the upper half (rows are bottom first)
                r = 120 + (y - height / 2) * 60 / height;
                g = 160 + (y - height / 2) * 50 / height;
                b = 200 + (y - height / 2) * 40 / height;
            } else if ((x % 40) < 2 || (y % 25) < 2) {  // grid lines
                r = g = b = 204;
            }
            const double dx = (x % 64) - 32.0, dy = (y % 64) - 32.0;
            const double d2 = dx * dx + dy * dy;
            if (std::abs(x - width / 2) < 200 && std::abs(y - height / 3) < 120 && d2 < 900) {
                const double light = 1 - d2 / 900;  // a lit sphere
                r = static_cast<int>(20 + 60 * light);
                g = static_cast<int>(40 + 90 * light);
                b = static_cast<int>(120 + 135 * light);
            }
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    }
    return pixels;
}

void BM_SaveRecordedFrame(benchmark::State& state) {
    const int width = 1024, height = 768;
    const std::vector<uint8_t> frame = plausibleFrame(width, height);
    char dir[] = "/tmp/png_write_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/image00001.png";
    for (auto _ : state) {
        CorImage* image = CorCreateImageWithPixels(width, height, COR_PF_R8G8B8A8, frame.data());
        CorFlipImage(image, COR_AXIS_X);
        if (!CorSaveImage(path.c_str(), COR_FF_PNG, image)) state.SkipWithError(CorLastError());
        image->release();
    }
    std::remove(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_SaveRecordedFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeSkyBoxFace(benchmark::State& state) {
    // The pictures live in images/ beside this file's folder.
    std::string root = __FILE__;
    root = root.substr(0, root.rfind('/'));
    root = root.substr(0, root.rfind('/'));
    const std::string path = root + "/images/forest_back.jpg";
    for (auto _ : state) {
        CorImage* image = CorOpenImage(path.c_str(), COR_FF_JPEG);
        if (!image) {
            state.SkipWithError(CorLastError());
            break;
        }
        image = CorConvertImage(image, COR_PF_R8G8B8);
        image->release();
    }
}
BENCHMARK(BM_DecodeSkyBoxFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
