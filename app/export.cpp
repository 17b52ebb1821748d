// The PLY files the Lab writes. Every file goes through the image layer's
// atomic write (a temporary file in the same folder that takes the name once
// complete), so a failed or interrupted write never leaves a partial file
// under the name.
#include "app/export.h"

#include <cstdio>
#include <string>

#include "core/report.h"
#include "platform/atomic_file.h"
#include "platform/image.h"
#include "sim/ply_export.h"

namespace {

uint32_t exportClicks = 0;       // "Export" clicks so far: the last NNNNN of exports/
uint32_t recordedFrames = 0;     // frames captured by the current recording: its last NNNNN
bool frameExportFailed = false;  // a write failed during the current recording

// The image layer's atomic write; its reasons start with the file's name,
// which the line on stderr names already.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& reason)
{
    if (writeFileAtomically(path.c_str(), bytes.data(), bytes.size())) return true;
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
bool writeNamed(const char* folder, const std::string& path, const std::string& bytes, const char* after = "")
{
    std::string reason;
    if (!makeFolder(folder, reason) || !writeWholeFile(path, bytes, reason)) {
        report(path, reason + after);
        return false;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

void exportScene(const Simulation& simulation, bool withSurface)
{
    const uint32_t number = ++exportClicks;
    if (!writeNamed("exports", numbered("exports", "particles", number), particlesPly(simulation))) return;
    if (withSurface) writeNamed("exports", numbered("exports", "surface", number), surfacePly(simulation.triangles));
}

void noteRecordingStarted(int32_t frameCount)
{
    if (frameCount < 0) return;
    recordedFrames = 0;
    frameExportFailed = false;
}

void countRecordedFrame() { ++recordedFrames; }

void exportRecordedFrameParticles(const Simulation& simulation)
{
    if (frameExportFailed) return;
    if (!writeNamed("shots", numbered("shots", "particles", recordedFrames), particlesPly(simulation),
                    "; no more particles are exported with this recording's frames"))
        frameExportFailed = true;
}
