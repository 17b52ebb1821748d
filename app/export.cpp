// The PLY files the Lab writes. Every file goes through the image layer's
// atomic write (a temporary file in the same folder that takes the name once
// complete), so a failed or interrupted write never leaves a partial file
// under the name. A Lab export reaches the disk before it takes its name;
// it is written by the export writer (app/export_writer.h) while frames go
// on, a recorded frame's particles at the frame (a few hundred kilobytes,
// not flushed).
#include "app/export.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "app/export_writer.h"
#include "app/leftovers.h"
#include "core/report.h"
#include "platform/atomic_file.h"
#include "platform/image.h"
#include "platform/numbered_files.h"
#include "sim/ply_export.h"
#include "sim/series.h"

namespace {

// The image layer's atomic write; its reasons start with the file's name,
// which the line on stderr names already.
bool writeWholeFile(const std::string& path, const std::string& bytes, bool syncToDisk, std::string& reason)
{
    if (writeFileAtomically(path.c_str(), bytes.data(), bytes.size(), syncToDisk)) return true;
    reason = withoutSubject(path, CorLastError());
    return false;
}

std::string numbered(const char* folder, const char* stem, uint32_t number)
{
    char path[64];
    std::snprintf(path, sizeof path, "%s/%s%05u.ply", folder, stem, static_cast<unsigned>(number));
    return path;
}

// Writes one file and names it on stdout; on failure says why on stderr,
// adding `after` to the reason.
bool writeNamed(const char* folder, const std::string& path, const std::string& bytes, bool syncToDisk,
                const char* after = "")
{
    std::string reason;
    if (!makeFolder(folder, reason) || !writeWholeFile(path, bytes, syncToDisk, reason)) {
        report(path, reason + after);
        return false;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

// The files "Export" writes, whose numbers go on from the highest there.
const std::vector<NamePattern> EXPORT_FILES = {{"particles", ".ply"}, {"surface", ".ply"}, {"series", ".csv"}};

}  // namespace

void exportScene(uint32_t& lastNumber, const Simulation& simulation, bool withSurface, const Series* series)
{
    // After the highest number in the folder, so that no earlier run's file
    // is replaced, and after this run's last click, even one that failed.
    const uint32_t number = std::max(lastNumber + 1, nextNumberAfterHighest("exports", EXPORT_FILES));
    lastNumber = number;
    removeLeftovers("exports");
    // The frame's state, taken now: the particles' and the surface's bytes
    // (the surface's made on the shared pool of threads), and the series'
    // rows, whose text the writer makes.
    struct Export {
        std::string particles, surface;
        Series series;
    };
    auto e = std::make_shared<Export>();
    e->particles = particlesPly(simulation);
    if (withSurface) e->surface = surfacePly(simulation.triangles);
    if (series) e->series = *series;
    queueExportJob([e, number, withSurface, hasSeries = series != nullptr] {
        if (!writeNamed("exports", numbered("exports", "particles", number), e->particles, true)) return;
        if (withSurface) writeNamed("exports", numbered("exports", "surface", number), e->surface, true);
        if (!hasSeries) return;
        char path[64];
        std::snprintf(path, sizeof path, "exports/series%05u.csv", static_cast<unsigned>(number));
        writeNamed("exports", path, seriesCsv(e->series), true);
    });
}

void finishExports() { finishExportJobs(); }

bool exportRecordedFrameParticles(const Simulation& simulation, uint32_t frameNumber)
{
    return writeNamed("shots", numbered("shots", "particles", frameNumber), particlesPly(simulation), false,
                      "; no more particles are exported with this recording's frames");
}
