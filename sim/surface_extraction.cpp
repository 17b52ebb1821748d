// The step's last stage while the surface display is on: the particles'
// positions go to the surface's marching cubes, whose triangles replace
// `triangles`. The positions and the surface's work storage are kept from
// call to call, so a frame allocates nothing.
#include "sim/simulation.h"
#include "surface/marching_cubes.h"

void Simulation::extractSurface()
{
    if (particles.empty()) return;
    if (!surfaceWorkspace_) surfaceWorkspace_ = std::make_unique<SurfaceWorkspace>();
    surfacePoints_.clear();
    for (const Particle* p : particles) surfacePoints_.push_back(p->pos);
    ::extractSurface(surfacePoints_, SurfaceSettings{h, mcResolution, mcIsoLevel}, *surfaceWorkspace_, triangles);
}
