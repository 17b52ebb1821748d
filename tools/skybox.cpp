// Paints the six pictures of the forest sky box and writes them as JPEG files.
//
// The whole scene is one function, colour(direction): a sky with a gradient,
// a sun with its glow and a few clouds, hazy hills and a line of conifers on
// the horizon, and a green-brown meadow below. Every pixel of every face is
// that function evaluated (3 x 3 samples, averaged) along the direction that
// OpenGL's cube map gives the pixel, so the six faces meet without seams.
// The noise is hashed from integer lattice points: each run paints the same
// pictures.
//
// Usage: skybox_generator <output folder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

const int FACE_SIZE = 512;
const int JPEG_QUALITY = 88;
const double PI = 3.14159265358979323846;

// The program loads face index i into GL_TEXTURE_CUBE_MAP_POSITIVE_X + i.
const char* const FACE_FILES[6] = {
    "forest_left.jpg",    // positive x
    "forest_right.jpg",   // negative x
    "forest_top.jpg",     // positive y
    "forest_bottom.jpg",  // negative y
    "forest_back.jpg",    // positive z; also the background picture
    "forest_front.jpg",   // negative z
};

struct Vec3 {
    double x, y, z;
};

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 normalised(Vec3 v)
{
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

double smoothstep(double edge0, double edge1, double v)
{
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// --- Noise -----------------------------------------------------------------

uint32_t hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// A value in [0, 1) for a lattice point.
double random01(int32_t x, int32_t y, uint32_t seed) { return hash(x, y, seed) / 4294967296.0; }

// Smoothly interpolated lattice values, in [0, 1].
double valueNoise(double x, double y, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(x - fx), v = fade(y - fy);
    const double a = random01(ix, iy, seed), b = random01(ix + 1, iy, seed);
    const double c = random01(ix, iy + 1, seed), d = random01(ix + 1, iy + 1, seed);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Octaves of value noise, each twice as fine and half as strong; in [0, 1].
double fbm(double x, double y, int octaves, uint32_t seed)
{
    double sum = 0, weight = 0, amplitude = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + i);
        weight += amplitude;
        amplitude *= 0.5;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 5.3;
    }
    return sum / weight;
}

// Noise along the horizon: sampled on a circle, so it closes up after a full
// turn and has no seam behind the viewer.
double ringNoise(double azimuth, double frequency, int octaves, uint32_t seed)
{
    return fbm(std::cos(azimuth) * frequency, std::sin(azimuth) * frequency, octaves, seed);
}

// Mottling on a distant slope, `cells` blobs per radian. It follows the
// direction itself rather than its azimuth, which jumps behind the viewer.
double mottle(Vec3 d, double cells, uint32_t seed)
{
    return fbm(cells * (d.x + 0.6 * d.y), cells * (d.z - 0.8 * d.y), 3, seed);
}

// --- The scene ---------------------------------------------------------------
// Angles are in radians; azimuth 0 looks along +z (the background picture's
// centre) and grows towards +x (its right).

const double SUN_AZIMUTH = 0.45;
const double SUN_ELEVATION = 0.30;
const Vec3 SUN = {std::sin(SUN_AZIMUTH) * std::cos(SUN_ELEVATION), std::sin(SUN_ELEVATION),
                  std::cos(SUN_AZIMUTH) * std::cos(SUN_ELEVATION)};

const Rgb ZENITH = {0.20, 0.42, 0.76};
const Rgb HORIZON = {0.74, 0.83, 0.90};
const Rgb SUN_GLOW = {1.00, 0.80, 0.55};
const Rgb SUN_DISK = {1.00, 0.98, 0.92};
const Rgb FAR_HILLS = {0.30, 0.42, 0.46};
const Rgb RIDGE_FOOT = {0.30, 0.40, 0.24};
const Rgb RIDGE_TOP = {0.18, 0.28, 0.14};
const Rgb CONIFER = {0.08, 0.19, 0.09};
const Rgb TRUNK = {0.24, 0.16, 0.09};
const Rgb GRASS = {0.30, 0.44, 0.16};
const Rgb DRY_GRASS = {0.45, 0.45, 0.20};
const Rgb EARTH = {0.40, 0.31, 0.19};

const double CAMERA_HEIGHT = 1.5;  // above the meadow, in the meadow's units

// Tops of the two hill ranges above the horizon, by azimuth.
double farHillTop(double azimuth) { return std::max(0.015, 0.105 + 0.30 * (ringNoise(azimuth, 2.0, 4, 11) - 0.5)); }
double ridgeTop(double azimuth) { return std::max(0.006, 0.020 + 0.06 * (ringNoise(azimuth, 4.0, 3, 23) - 0.5)); }

// Sky with its gradient, sun and glow, and clouds that thin out towards the
// horizon and stay clear of the sun.
Rgb skyColour(Vec3 d)
{
    const double up = std::max(d.y, 0.0);
    Rgb colour = mix(HORIZON, ZENITH, std::pow(up, 0.6));
    const double sunAngle = std::acos(std::max(-1.0, std::min(1.0, dot(d, SUN))));
    const double glow = 0.40 * std::exp(-sunAngle / 0.10) + 0.22 * std::exp(-sunAngle / 0.55);
    colour = colour + SUN_GLOW * glow;
    colour = mix(colour, SUN_DISK, smoothstep(0.030, 0.022, sunAngle));

    if (d.y > 0) {
        const double px = d.x / (d.y + 0.12) * 1.4, pz = d.z / (d.y + 0.12) * 1.4;
        const double density = fbm(px, pz, 5, 41);
        double cover = smoothstep(0.50, 0.72, density) * smoothstep(0.03, 0.25, d.y);
        cover *= 0.85 * smoothstep(0.10, 0.35, sunAngle);
        const double shade = fbm(px * 1.7 + 3.1, pz * 1.7 - 2.2, 3, 53);
        Rgb cloud = mix(Rgb{0.97, 0.97, 0.98}, Rgb{0.74, 0.77, 0.83}, smoothstep(0.4, 0.7, shade));
        cloud = cloud + SUN_GLOW * (0.25 * std::exp(-sunAngle / 0.5));
        colour = mix(colour, cloud, cover);
    }
    return colour;
}

// One row of conifers along the horizon: one tree per cell of the full turn,
// each with its own height, width and shade, thinned out in places by a slow
// noise. The near row stands on the ridge, the far one a little behind it.
struct TreeRow {
    int cells;
    uint32_t seed;
    double minHeight, extraHeight;  // radians
    double baseLift;                // above the ridge's top
    double haze;                    // share of the horizon's sky colour
};

const TreeRow NEAR_TREES = {520, 71, 0.045, 0.085, -0.006, 0.10};
const TreeRow FAR_TREES = {900, 73, 0.020, 0.035, 0.004, 0.38};

// True and the colour when a tree of the row covers (azimuth, elevation).
bool treeColour(const TreeRow& row, double azimuth, double elevation, Rgb* colour)
{
    const double cellWidth = 2 * PI / row.cells;
    const double u = (azimuth + PI) / cellWidth;
    const int first = static_cast<int>(std::floor(u));
    const int reach = static_cast<int>((row.minHeight + row.extraHeight) * 0.35 / cellWidth) + 2;
    double bestCover = 1;  // the tree whose outline this point is deepest in
    for (int k = first - reach; k <= first + reach; ++k) {
        const int id = ((k % row.cells) + row.cells) % row.cells;
        const double centre = k + 0.5 + (random01(id, 0, row.seed) - 0.5) * 0.8;
        const double centreAzimuth = centre * cellWidth - PI;
        const double density = smoothstep(0.30, 0.50, ringNoise(centreAzimuth, 3.0, 3, row.seed + 12));
        const double height = (row.minHeight + row.extraHeight * random01(id, 1, row.seed)) * density;
        if (height < row.minHeight * 0.4) continue;
        const double base = ridgeTop(centreAzimuth) + row.baseLift;
        const double rise = (elevation - base) / height;
        if (rise < 0 || rise > 1) continue;
        const double halfWidth = height * (0.20 + 0.10 * random01(id, 2, row.seed));
        const double dx = (u - centre) * cellWidth;
        const bool trunk = rise < 0.10;
        double width;
        if (trunk) {
            width = halfWidth * 0.12;
        } else {
            // Five tiers of branches, each widest at its lower edge.
            const double tier = std::fmod((rise - 0.10) / 0.90 * 5 + random01(id, 3, row.seed), 1.0);
            width = halfWidth * (1 - rise) * (0.68 + 0.32 * (1 - tier)) * 1.1;
        }
        const double cover = std::fabs(dx) / width;
        if (cover >= bestCover) continue;
        bestCover = cover;
        if (trunk) {
            *colour = TRUNK;
        } else {
            // The side towards the sun is lighter, the tip a little too.
            const double side = dx / width * (SUN_AZIMUTH > centreAzimuth ? 1 : -1);
            const double light = (0.80 + 0.45 * random01(id, 4, row.seed)) * (1 + 0.30 * side) * (0.9 + 0.25 * rise);
            *colour = CONIFER * light;
        }
    }
    return bestCover < 1;
}

// The meadow seen along a downward direction, fading into haze far away.
Rgb groundColour(Vec3 d)
{
    const double reach = CAMERA_HEIGHT / -d.y;
    const double x = d.x * reach, z = d.z * reach;
    const double distance = std::sqrt(x * x + z * z);
    const double patches = fbm(x * 0.30 + 5.5, z * 0.30 - 2.5, 4, 97);
    const double dryness = fbm(x * 0.06 + 9.0, z * 0.06, 3, 101);
    const double tufts = fbm(x * 3.0, z * 3.0, 3, 109);
    // Blades of grass: fine grain that fades with distance before it flickers.
    const double grain = (fbm(x * 14.0, z * 14.0, 2, 113) - 0.5) * std::exp(-distance / 3);
    Rgb colour = mix(GRASS, DRY_GRASS, smoothstep(0.45, 0.70, dryness));
    colour = mix(colour, EARTH, smoothstep(0.64, 0.78, patches));
    colour = colour * (0.80 + 0.36 * tufts + 0.35 * grain);
    return mix(colour, RIDGE_FOOT, 1 - std::exp(-distance / 45));
}

// The colour seen along a direction (any length).
Rgb colour(Vec3 direction)
{
    const Vec3 d = normalised(direction);
    if (d.y < 0) return groundColour(d);
    const double elevation = std::asin(std::min(1.0, d.y));
    const double azimuth = std::atan2(d.x, d.z);
    if (elevation > 0.25) return skyColour(d);  // above every hill and tree

    Rgb tree;
    for (const TreeRow* row : {&NEAR_TREES, &FAR_TREES}) {
        if (treeColour(*row, azimuth, elevation, &tree)) return mix(tree, skyColour({d.x, 0, d.z}), row->haze);
    }
    const double ridge = ridgeTop(azimuth);
    if (elevation < ridge) {
        const double texture = mottle(d, 90, 127);
        return mix(RIDGE_FOOT, RIDGE_TOP, elevation / ridge) * (0.85 + 0.3 * texture);
    }
    const double hills = farHillTop(azimuth);
    if (elevation < hills) {
        // Forested far slopes: mottled, and bluer with the haze.
        const double texture = mottle(d, 60, 131);
        const Rgb slope = FAR_HILLS * (0.85 + 0.3 * texture);
        return mix(slope, skyColour({d.x, 0, d.z}), 0.16 + 0.22 * (elevation / hills));
    }
    return skyColour(d);
}

// OpenGL's direction for (s, t) in [-1, 1] on a face, s to the right and t
// downwards in the picture.
Vec3 faceDirection(int face, double s, double t)
{
    switch (face) {
    case 0: return {1, -t, -s};
    case 1: return {-1, -t, s};
    case 2: return {s, 1, t};
    case 3: return {s, -1, -t};
    case 4: return {s, -t, 1};
    default: return {-s, -t, -1};
    }
}

std::vector<uint8_t> paintFace(int face)
{
    const int samples = 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(FACE_SIZE) * FACE_SIZE * 3);
    uint8_t* out = pixels.data();
    for (int row = 0; row < FACE_SIZE; ++row) {
        for (int col = 0; col < FACE_SIZE; ++col, out += 3) {
            Rgb sum = {0, 0, 0};
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const double s = 2 * (col + (i + 0.5) / samples) / FACE_SIZE - 1;
                    const double t = 2 * (row + (j + 0.5) / samples) / FACE_SIZE - 1;
                    sum = sum + colour(faceDirection(face, s, t));
                }
            }
            sum = sum * (1.0 / (samples * samples));
            out[0] = static_cast<uint8_t>(std::lround(clamp01(sum.r) * 255));
            out[1] = static_cast<uint8_t>(std::lround(clamp01(sum.g) * 255));
            out[2] = static_cast<uint8_t>(std::lround(clamp01(sum.b) * 255));
        }
    }
    return pixels;
}

// Compresses in memory, then writes the file; a file that could not be
// written completely is removed.
bool writeJpeg(const std::string& path, const std::vector<uint8_t>& pixels)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = FACE_SIZE;
    cinfo.image_height = FACE_SIZE;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, JPEG_QUALITY, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row[1] = {const_cast<JSAMPLE*>(&pixels[cinfo.next_scanline * FACE_SIZE * 3])};
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = std::fwrite(data, 1, size, file) == size;
        ok = std::fclose(file) == 0 && ok;
        if (!ok) std::remove(path.c_str());
    }
    if (!ok) std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    std::free(data);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The faces are independent: paint them side by side.
    std::vector<uint8_t> faces[6];
    std::vector<std::thread> painters;
    for (int face = 0; face < 6; ++face) {
        painters.emplace_back([&faces, face] { faces[face] = paintFace(face); });
    }
    for (std::thread& painter : painters) painter.join();
    for (int face = 0; face < 6; ++face) {
        const std::string path = std::string(argv[1]) + "/" + FACE_FILES[face];
        if (!writeJpeg(path, faces[face])) return 1;
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
