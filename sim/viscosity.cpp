// Viscosity impulses: approaching neighbours are slowed symmetrically along
// the line between them, by an impulse linear and quadratic in their
// approach speed. Receding pairs are left alone. Velocities change at once,
// so later pairs see what earlier pairs did.
//
// The viscosityDone marker closes a particle at its own turn and whenever it
// receives an impulse, so each pair is handled at most once per step, from
// the side of the particle that comes first in `particles`.
#include "sim/simulation.h"

#include <cmath>

void Simulation::applyViscosity()
{
    beginNeighbourQueries(&Particle::viscosityDone);
    unsigned count = 1;
    ThreadPool* pool = neighbourStagePool(count);
    const auto turn = [this](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        closeNeighbour(i, &Particle::viscosityDone, -1);
        // The open neighbours (closed ones would be skipped below). Nothing
        // moves in this stage, so the direction is taken from the current
        // positions, as the query would have taken it.
        NeighbourList& neighbours = scratch_[thread].neighbours;
        collectOpenNeighbours(neighbourIndex_, i, h, neighbours);
        for (const NearParticle& e : neighbours) {
            Particle* j = particleAt(neighbourIndex_, e.slot);
            if (j->viscosityDone != 0) continue;
            const double r = std::sqrt(e.d2);
            const Vec4 n = directionOf(j->pos.x - i->pos.x, j->pos.y - i->pos.y, j->pos.z - i->pos.z, r);
            const double q = r / h;
            // The speed at which i approaches j.
            const double u = dot(n, i->vel - j->vel);
            if (!(u > 0.0)) continue;  // receding or still: j stays open
            const double impulse = u * (beta * u + sigma) * ((1.0 - q) * dt);
            const double half = 0.5 * impulse;
            const Vec4 v = half * n;
            i->vel -= v;
            j->vel += v;
            closeNeighbour(j, &Particle::viscosityDone, e.slot);
        }
    };
    if (pool != nullptr) {
        runTurns(*pool, count, deps_, turn);
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
}
