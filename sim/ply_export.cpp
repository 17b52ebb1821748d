// PLY export of the particles and of the surface. The header is text, the
// body little-endian binary written byte by byte, so the bytes are the same
// on any machine; a large surface's body is stored on the shared pool of
// threads, each piece of triangles into its own place. Parameter values are printed locale-independently with 17
// significant digits, enough for every double to read back exactly.
#include "sim/ply_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/thread_pool.h"
#include "sim/parameter_table.h"

namespace {

// %.17g without the locale's say in the decimal point.
std::string seventeenDigits(double value)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

// The normal scaled to length 1, or (0, 0, 0) when its length is zero or
// not finite. Divided by its largest component first, so that neither very
// short nor very long normals lose their length to underflow or overflow.
Vec4 unitNormal(const Vec4& normal)
{
    const double largest = std::fmax(std::fabs(normal.x), std::fmax(std::fabs(normal.y), std::fabs(normal.z)));
    if (!(largest > 0.0) || !std::isfinite(largest)) return Vec4{};
    const Vec4 scaled{normal.x / largest, normal.y / largest, normal.z / largest, 0.0};
    const double len = length(scaled);
    if (!std::isfinite(len)) return Vec4{};  // a NaN component
    return Vec4{scaled.x / len, scaled.y / len, scaled.z / len, 0.0};
}

void putFloat(std::string& out, double value)
{
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Into storage already made, for the surface's millions of bytes.
char* storeInt(char* at, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<char>((value >> shift) & 0xFF);
    return at;
}

char* storeFloat(char* at, double value)
{
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return storeInt(at, bits);
}

// Triangles per task when the surface's bytes are stored on several threads:
// large enough that a task outweighs handing it out, small enough that a
// surface of tens of thousands of triangles keeps every thread busy.
constexpr size_t TRIANGLES_PER_PIECE = 2048;

}  // namespace

std::string particlesPly(const Simulation& sim)
{
    std::string out = "ply\nformat binary_little_endian 1.0\n";
    out += "comment viscofluid particles: position x, y, z and velocity vx, vy, vz of each, in order of pouring\n";
    // The panel's constants, in ControlId order.
    for (const ParameterInfo& row : PARAMETERS)
        if (row.place == ParameterPlace::Panel)
            out += "comment " + std::string(row.name) + " " + seventeenDigits(parameterValue(sim, row)) + "\n";
    out += "element vertex " + std::to_string(sim.particles.size()) + "\n";
    for (const char* name : {"x", "y", "z", "vx", "vy", "vz"}) out += "property float " + std::string(name) + "\n";
    out += "end_header\n";
    out.reserve(out.size() + sim.particles.size() * 6 * 4);
    for (const Particle* p : sim.particles) {
        for (double v : {p->pos.x, p->pos.y, p->pos.z, p->vel.x, p->vel.y, p->vel.z}) putFloat(out, v);
    }
    return out;
}

std::string surfacePly(const std::vector<SurfaceTriangle>& triangles)
{
    const size_t vertices = 3 * triangles.size();
    std::string out = "ply\nformat binary_little_endian 1.0\n";
    out += "comment viscofluid surface: three vertices per triangle in drawing order, counter-clockwise seen from "
           "outside the liquid\n";
    out += "comment nx, ny, nz: the unit normal, pointing out of the liquid; 0, 0, 0 where its length is zero or not "
           "finite\n";
    out += "element vertex " + std::to_string(vertices) + "\n";
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"}) out += "property float " + std::string(name) + "\n";
    out += "element face " + std::to_string(triangles.size()) + "\n";
    out += "property list uchar int vertex_indices\n";
    out += "end_header\n";
    const size_t headerSize = out.size();
    constexpr size_t VERTEX_BYTES = 6 * 4, FACE_BYTES = 1 + 3 * 4;
    out.resize(headerSize + vertices * VERTEX_BYTES + triangles.size() * FACE_BYTES);
    char* const vertexStart = &out[headerSize];
    char* const faceStart = vertexStart + vertices * VERTEX_BYTES;
    // Each piece of triangles stores its own stretch of the vertices and of
    // the faces, so the bytes are the same on any number of threads.
    const auto storePiece = [&](size_t piece, unsigned) {
        const size_t first = piece * TRIANGLES_PER_PIECE;
        const size_t last = std::min(triangles.size(), first + TRIANGLES_PER_PIECE);
        char* at = vertexStart + 3 * first * VERTEX_BYTES;
        for (size_t i = first; i < last; ++i) {
            for (const FieldSample& v : triangles[i].vertices) {
                at = storeFloat(at, v.pos.x);
                at = storeFloat(at, v.pos.y);
                at = storeFloat(at, v.pos.z);
                const Vec4 n = unitNormal(v.normal);
                at = storeFloat(at, n.x);
                at = storeFloat(at, n.y);
                at = storeFloat(at, n.z);
            }
        }
        at = faceStart + first * FACE_BYTES;
        for (size_t i = first; i < last; ++i) {
            *at++ = 3;
            for (size_t k = 0; k < 3; ++k) at = storeInt(at, static_cast<uint32_t>(3 * i + k));
        }
    };
    const size_t pieces = (triangles.size() + TRIANGLES_PER_PIECE - 1) / TRIANGLES_PER_PIECE;
    ThreadPool* pool = pieces > 1 ? sharedThreadPool() : nullptr;
    if (pool != nullptr)
        pool->run(pieces, pool->size(), storePiece);
    else
        for (size_t piece = 0; piece < pieces; ++piece) storePiece(piece, 0);
    return out;
}
