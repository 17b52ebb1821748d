// What one recorded frame costs in the image layer, done as captureFrame
// does it once the pixels are read back: make an image from the 1024 x 768
// RGBA pixels, flip its rows, save it as a PNG file under a new name, release
// it. Also what loading one sky-box face costs (JPEG decode of 512 x 512).
//
// The frames are recorded pictures given on the command line, for instance
// files from shots/ written by the running program (spheres, or the surface
// over the sky picture):
//     png_write_bench shots/image00050.png shots/image00130.png
// Without any, two frames made here stand in for them: shaded spheres over
// the grey floor, and the sky picture from images/ filling the view, which
// cost about what recorded ones of each kind cost. Reading the pixels back
// from OpenGL (about 2 ms) is not part of these figures.
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image.h"

namespace {

struct Frame {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> bottomUp;  // RGBA, bottom row first, as glReadPixels gives it
};

std::string imagesDir()
{
    std::string root = __FILE__;
    root = root.substr(0, root.rfind('/'));
    root = root.substr(0, root.rfind('/'));
    return root + "/images";
}

// A recorded PNG file as the window's pixels; false when it cannot be read.
bool loadFrame(const char* path, Frame* frame)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    frame->width = static_cast<int>(image.width);
    frame->height = static_cast<int>(image.height);
    frame->bottomUp.resize(PNG_IMAGE_SIZE(image));
    // A negative row stride stores the last row first.
    const int stride = -static_cast<int>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, frame->bottomUp.data(), stride, nullptr)) return false;
    frame->name = path;
    return true;
}

// Whether a pixel (row 0 at the bottom) lies on a line of the floor grid
// seen in perspective below the middle of the view.
bool onFloorLine(int x, int y, int width, int height)
{
    const double horizon = height * 0.45;
    if (y >= horizon - 40) return false;
    const double depth = horizon / (horizon - y);  // 1 near the horizon, less towards the viewer
    const double across = (x - width / 2.0) / (width * 0.1) * depth;
    const double along = 8 / depth;
    if (std::fabs(across) > 10.02 || along > 24) return false;  // the grid is a square
    return std::fabs(across - std::round(across)) < 0.02 * depth || std::fabs(along - std::round(along)) < 0.03;
}

// Shaded spheres over the grey clear colour and a floor grid.
Frame spheresFrame(int width, int height)
{
    Frame frame{"spheres (made here)", width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame.bottomUp[(static_cast<size_t>(y) * width + x) * 4];
            int r = 89, g = 89, b = 89;
            if (onFloorLine(x, y, width, height)) r = g = b = 204;
            const double dx = (x % 48) - 24.0, dy = (y % 48) - 24.0;
            const double d2 = dx * dx + dy * dy;
            const double bx = (x - width / 2) / 190.0, by = (y - height / 2) / 190.0;
            if (bx * bx + by * by < 1.1 && d2 < 576) {
                // A lit sphere, shaded smoothly, with a highlight.
                const double light = std::sqrt(1 - d2 / 576);
                const double shine = std::pow(light, 30);
                r = static_cast<int>(40 + 60 * light + 200 * shine);
                g = static_cast<int>(40 + 70 * light + 180 * shine);
                b = static_cast<int>(120 + 100 * light + 30 * shine);
            }
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    }
    return frame;
}

// The sky picture stretched over the whole view, as the background quad
// draws it (bilinear), with the floor grid in front.
Frame pictureFrame(int width, int height)
{
    Frame frame{"sky picture (made here)", width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    CorImage* sky = CorOpenImage((imagesDir() + "/forest_back.jpg").c_str(), COR_FF_JPEG);
    if (!sky) return Frame{};
    sky = CorConvertImage(sky, COR_PF_R8G8B8);
    const int sw = sky->getWidth(), sh = sky->getHeight();
    const auto* s = static_cast<const uint8_t*>(sky->getPixels());
    for (int y = 0; y < height; ++y) {
        const double v = (height - 1 - y + 0.5) * sh / height - 0.5;
        const int y0 = std::max(0, static_cast<int>(v)), y1 = std::min(sh - 1, y0 + 1);
        const double fy = std::max(0.0, v - y0);
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) * sw / width - 0.5;
            const int x0 = std::max(0, static_cast<int>(u)), x1 = std::min(sw - 1, x0 + 1);
            const double fx = std::max(0.0, u - x0);
            uint8_t* p = &frame.bottomUp[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double top = s[(y0 * sw + x0) * 3 + c] * (1 - fx) + s[(y0 * sw + x1) * 3 + c] * fx;
                const double bottom = s[(y1 * sw + x0) * 3 + c] * (1 - fx) + s[(y1 * sw + x1) * 3 + c] * fx;
                p[c] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
            }
            if (onFloorLine(x, y, width, height)) p[0] = p[1] = p[2] = 230;
            p[3] = 255;
        }
    }
    sky->release();
    return frame;
}

// The recorded-frame path, each time into a new file as a recording does.
void BM_RecordFrame(benchmark::State& state, const Frame* frame)
{
    char dir[] = "/tmp/png_write_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    long number = 0;
    double bytes = 0;
    for (auto _ : state) {
        char path[64];
        std::snprintf(path, sizeof path, "%s/image%05ld.png", dir, ++number);
        CorImage* image =
            CorCreateImageWithPixels(frame->width, frame->height, COR_PF_R8G8B8A8, frame->bottomUp.data());
        CorFlipImage(image, COR_AXIS_X);
        if (!CorSaveImage(path, COR_FF_PNG, image)) state.SkipWithError(CorLastError());
        image->release();
        state.PauseTiming();
        if (FILE* file = std::fopen(path, "rb")) {
            std::fseek(file, 0, SEEK_END);
            bytes = static_cast<double>(std::ftell(file));
            std::fclose(file);
        }
        std::remove(path);
        state.ResumeTiming();
    }
    state.counters["file_kB"] = bytes / 1000;
    rmdir(dir);
}

void BM_DecodeSkyBoxFace(benchmark::State& state)
{
    const std::string path = imagesDir() + "/forest_back.jpg";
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

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<Frame> frames;
    for (int i = 1; i < argc; ++i) {
        Frame frame;
        if (!loadFrame(argv[i], &frame)) {
            std::fprintf(stderr, "png_write_bench: cannot read the PNG file %s\n", argv[i]);
            return 1;
        }
        frames.push_back(std::move(frame));
    }
    if (frames.empty()) {
        frames.push_back(spheresFrame(1024, 768));
        frames.push_back(pictureFrame(1024, 768));
        if (frames.back().bottomUp.empty()) {
            std::fprintf(stderr, "png_write_bench: cannot read %s/forest_back.jpg: %s\n", imagesDir().c_str(),
                         CorLastError());
            return 1;
        }
    }
    for (const Frame& frame : frames) {
        benchmark::RegisterBenchmark(("RecordFrame/" + frame.name).c_str(), BM_RecordFrame, &frame)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DecodeSkyBoxFace", BM_DecodeSkyBoxFace)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
