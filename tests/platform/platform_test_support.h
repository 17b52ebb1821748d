// What the image layer's tests share: pictures to save (noise, a
// window-sized frame as OpenGL reads it back, the kill test's frames), and
// keeping the calling thread to one core for a while. PNG files are read back
// with tests/support/png_file.h.
#pragma once

#include <sched.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes that differ everywhere and hardly compress.
inline std::vector<uint8_t> pattern(int width, int height, int bytesPerPixel)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel);
    uint32_t state = 12345;
    for (uint8_t& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

// A window-sized frame as OpenGL reads it back: opaque, bottom row first; a
// grey floor with lines, a sky gradient, and a noisy patch.
inline std::vector<uint8_t> windowFrame(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    const std::vector<uint8_t> grain = pattern(width, height, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            const size_t i = static_cast<size_t>(y) * width + x;
            int r = 89, g = 89, b = 89;
            if (y > height / 2) {
                r = 100 + y / 8;
                g = 150 + y / 16;
                b = 200 + y / 20;
            } else if (x % 40 == 0) {
                r = g = b = 204;
            }
            if (x > 300 && x < 700 && y > 200 && y < 500) r = g = b = grain[i];
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    }
    return pixels;
}

// The two window-sized frames that the kill test's frame saver writes in
// turn (bottom row first, as OpenGL reads them back): a window frame, and
// the same with its red changed.
constexpr int KILL_TEST_WIDTH = 1024;
constexpr int KILL_TEST_HEIGHT = 768;

inline std::vector<uint8_t> killTestFrame(int which)
{
    std::vector<uint8_t> pixels = windowFrame(KILL_TEST_WIDTH, KILL_TEST_HEIGHT);
    if (which == 1) {
        for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] ^= 0x55;
    }
    return pixels;
}

// Allows the calling thread only the first usable core while it lives.
struct OneCore {
    cpu_set_t saved;
    OneCore()
    {
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof saved, &saved); }
};
