// The particles of an exported PLY file, as a test reads them back: each
// particle's position and velocity, in the file's order.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ExportedParticle {
    float x, y, z, vx, vy, vz;
};

// False, with the reason, when the file is missing or not a particle file
// of six float properties.
inline bool readParticleExport(const std::filesystem::path& path, std::vector<ExportedParticle>& particles,
                               std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = bytes.find("end_header\n");
    if (bytes.compare(0, 4, "ply\n") != 0 || end == std::string::npos) {
        error = path.string() + ": not a PLY file";
        return false;
    }
    const std::string key = "element vertex ";
    const size_t at = bytes.find(key);
    if (at == std::string::npos || at > end) {
        error = path.string() + ": no vertex count";
        return false;
    }
    const size_t count = std::stoul(bytes.substr(at + key.size()));
    const size_t body = end + 11;
    if (bytes.size() - body != count * sizeof(ExportedParticle)) {
        error = path.string() + ": " + std::to_string(bytes.size() - body) + " body bytes for " +
                std::to_string(count) + " particles";
        return false;
    }
    particles.resize(count);
    if (count > 0)
        std::memcpy(particles.data(), bytes.data() + body, count * sizeof(ExportedParticle));  // little-endian here
    return true;
}
