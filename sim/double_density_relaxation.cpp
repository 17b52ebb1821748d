// Double density relaxation, the pressure stage: each particle measures a
// density and a near density from its neighbours, turns them into a pressure
// and a near pressure, and moves itself and its neighbours along the lines
// between them. High density pushes apart, low density draws together, and
// the near pressure keeps particles from clumping.
//
// Neighbours move as soon as their entry is handled; the particle's own
// displacement is summed and applied after its last neighbour. Positions
// change only: updateVelocities later turns the moves into velocity.
#include "sim/simulation.h"

#include <cassert>
#include <cmath>

void Simulation::doubleDensityRelaxation()
{
    const double invH = 1.0 / h;
    beginNeighbourQueries();
    unsigned count = 1;
    ThreadPool* pool = neighbourStagePool(count);
    const auto turn = [this, invH](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        // Distances and directions are those of the query, taken before any
        // neighbour moves in this turn.
        NeighbourList& neighbours = scratch_[thread].neighbours;
        std::vector<double>& distances = scratch_[thread].distances;
        collectNeighbours(neighbourIndex_, i, h, neighbours);
        if (distances.size() < neighbours.size()) distances.resize(neighbours.size());

        // No range test here: an entry beyond h (possible while h < 1) has
        // q < 0 and adds a little to rho and a negative amount to rhoNear.
        double rho = 0.0;
        double rhoNear = 0.0;
        for (size_t n = 0; n < neighbours.size(); ++n) {
            const double distance = std::sqrt(neighbours[n].d2);
            distances[n] = distance;
            const double q = 1.0 - distance * invH;
            const double q2 = q * q;
            rho = rho + q2;
            rhoNear = rhoNear + q2 * q;
        }
        i->density = rho;  // kept for measuring; the stage never reads it back
        const double pressure = (rho - rho0) * k;
        const double pressureNear = kNear * rhoNear;

        Vec4 dx;
        for (size_t n = 0; n < neighbours.size(); ++n) {
            const NearParticle& e = neighbours[n];
            const double s = distances[n] * invH;
            if (!(s < 1.0)) continue;
            const double q = 1.0 - s;
            const double d = (pressure * q + pressureNear * (q * q)) * dt * dt * 0.5;
            const Vec4 direction = directionOf(e.ex, e.ey, e.ez, distances[n]);
            const Vec4 v = d * direction;
            Particle* j = particleAt(neighbourIndex_, e.slot);
            j->pos += v;
            syncPosition(neighbourIndex_, e.slot);
            dx -= v;
        }
        i->pos += dx;
        // An active particle of `particles` is listed, so it has a slot.
        const int32_t own = slotOf(neighbourIndex_, i);
        assert(own >= 0 && "density: an active particle is not in the cell map");
        if (own >= 0) syncPosition(neighbourIndex_, own);
    };
    if (pool != nullptr) {
        runWaves(*pool, count, waves_, turn);
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
}
