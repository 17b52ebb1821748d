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
    for (Particle* i : particles) {
        if (i->active != 1) continue;
        // Distances and directions are those of the query, taken before any
        // neighbour moves in this turn.
        queryNeighbours(i);
        if (distances_.size() < neighbours_.size()) distances_.resize(neighbours_.size());

        // No range test here: an entry beyond h (possible while h < 1) has
        // q < 0 and adds a little to rho and a negative amount to rhoNear.
        double rho = 0.0;
        double rhoNear = 0.0;
        for (size_t n = 0; n < neighbours_.size(); ++n) {
            const double distance = std::sqrt(neighbours_[n].d2);
            distances_[n] = distance;
            const double q = 1.0 - distance * invH;
            const double q2 = q * q;
            rho = rho + q2;
            rhoNear = rhoNear + q2 * q;
        }
        i->density = rho;  // kept for measuring; the stage never reads it back
        const double pressure = (rho - rho0) * k;
        const double pressureNear = kNear * rhoNear;

        Vec4 dx;
        for (size_t n = 0; n < neighbours_.size(); ++n) {
            const NearParticle& e = neighbours_[n];
            const double s = distances_[n] * invH;
            if (!(s < 1.0)) continue;
            const double q = 1.0 - s;
            const double d = (pressure * q + pressureNear * (q * q)) * dt * dt * 0.5;
            const Vec4 direction = directionOf(e.ex, e.ey, e.ez, distances_[n]);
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
    }
}
