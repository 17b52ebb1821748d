// The surface while paused. A paused step returns at once, and so does not
// extract the surface; while paused with the surface on, the frame has it
// extracted here whenever it no longer matches what it was made from
// (particles poured or reset, the surface just switched on, or "H",
// "Resolution" or "Surface" changed), so that the surface always shows the
// liquid that is there.
#include "app/paused_surface.h"

#include <cstring>
#include <vector>

namespace {

bool samePositions(const std::vector<Vec4>& kept, const std::vector<Particle*>& particles)
{
    if (kept.size() != particles.size()) return false;
    for (size_t i = 0; i < kept.size(); ++i)
        if (std::memcmp(&kept[i], &particles[i]->pos, sizeof(Vec4)) != 0) return false;  // NaN matches NaN
    return true;
}

bool surfaceMatches(const ShownSurface& shownSurface, const Simulation& sim)
{
    return shownSurface.valid && shownSurface.h == sim.h && shownSurface.resolution == sim.mcResolution &&
           shownSurface.isoLevel == sim.mcIsoLevel && samePositions(shownSurface.positions, sim.particles);
}

void rememberSurfaceSource(ShownSurface& shownSurface, const Simulation& sim)
{
    shownSurface.valid = true;
    shownSurface.h = sim.h;
    shownSurface.resolution = sim.mcResolution;
    shownSurface.isoLevel = sim.mcIsoLevel;
    shownSurface.positions.clear();
    for (const Particle* p : sim.particles) shownSurface.positions.push_back(p->pos);
}

}  // namespace

// After the step: a step that ran with the surface on extracted it; a paused
// one did not, so the surface is extracted here when it is stale.
void keepSurfaceCurrent(ShownSurface& shownSurface, Simulation& simulation, bool stepped)
{
    if (simulation.mcEnabled == 0) {
        shownSurface.valid = false;
        return;
    }
    if (!stepped && !surfaceMatches(shownSurface, simulation)) simulation.extractSurface();
    rememberSurfaceSource(shownSurface, simulation);
}
