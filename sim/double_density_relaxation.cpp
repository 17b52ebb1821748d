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
#include <cstddef>

#include "sim/neighbour_kernels.h"

void Simulation::doubleDensityRelaxation()
{
    const double invH = 1.0 / h;
    beginNeighbourQueries();
    unsigned count = 1;
    ThreadPool* pool = neighbourStagePool(count);
    // The turns move the index's copies of the positions, side by side in
    // one array, and the particles get theirs when the stage ends. (Without
    // the asserts, an active particle listed nowhere moves itself.)
    const NeighbourKernel& kernel = neighbourKernel();
    const auto turn = [this, invH, &kernel](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        NeighbourIndex& index = neighbourIndex_;
        NeighbourIndex::Columns& copies = index.copies;
        // An active particle of `particles` is listed, so it has a slot.
        const int32_t own = slotOf(index, i);
        assert(own >= 0 && "density: an active particle is not in the cell map");
        double& atX = own >= 0 ? copies.x[own] : i->pos.x;
        double& atY = own >= 0 ? copies.y[own] : i->pos.y;
        double& atZ = own >= 0 ? copies.z[own] : i->pos.z;
        // Distances and directions are those of the query, taken before any
        // neighbour moves in this turn.
        TurnScratch& work = scratch_[thread];
        NeighbourColumns& near = work.columns;
        collectNeighbourColumns(index, i, atX, atY, atZ, h, near);
        const size_t n = near.count;
        if (work.along.size() < 7 * n) work.along.resize(7 * n);
        if (work.pushed.size() < n) work.pushed.resize(n);
        double* const distance = work.along.data();
        double* const q = distance + n;
        double* const q2s = q + n;
        double* const q3s = q2s + n;
        double* const vx = q3s + n;
        double* const vy = vx + n;
        double* const vz = vy + n;
        int32_t* const pushed = work.pushed.data();

        // No range test here: an entry beyond h (possible while h < 1) has
        // q < 0 and adds a little to rho and a negative amount to rhoNear.
        // The terms of every entry come first, as many at a time as the
        // machine can; the sums then add them up in the entries' order.
        kernel.densityTerms(near.d2.data(), n, invH, distance, q, q2s, q3s);
        // Only the entries closer than h (r / h < 1, which is q > 0) are
        // pushed; they are noted here so that the pass below does not
        // branch on each entry.
        double rho = 0.0;
        double rhoNear = 0.0;
        size_t closer = 0;
        for (size_t e = 0; e < n; ++e) {
            rho = rho + q2s[e];
            rhoNear = rhoNear + q3s[e];
            pushed[closer] = static_cast<int32_t>(e);
            closer += q[e] > 0.0;
        }
        i->density = rho;  // kept for measuring; the stage never reads it back
        const double pressure = (rho - rho0) * k;
        const double pressureNear = kNear * rhoNear;

        // The move of every entry, d times the direction of getNeighbours
        // ((0, 0, 0) for coincident particles); only the pushed ones are used.
        kernel.densityMoves(n, q, distance, near.ex.data(), near.ey.data(), near.ez.data(), pressure, pressureNear,
                            dt, vx, vy, vz);

        // Each neighbour moves in the entries' order; the particle's own
        // move is the sum of the opposites, applied after the last one.
        const int32_t* const slots = near.slot.data();
        double* const xs = copies.x.data();
        double* const ys = copies.y.data();
        double* const zs = copies.z.data();
        double dx = 0.0, dy = 0.0, dz = 0.0;
        for (size_t m = 0; m < closer; ++m) {
            const size_t a = static_cast<size_t>(pushed[m]);
            const size_t j = static_cast<size_t>(slots[a]);
            xs[j] = xs[j] + vx[a];
            ys[j] = ys[j] + vy[a];
            zs[j] = zs[j] + vz[a];
            dx = dx - vx[a];
            dy = dy - vy[a];
            dz = dz - vz[a];
        }
        atX = atX + dx;
        atY = atY + dy;
        atZ = atZ + dz;
    };
    if (pool != nullptr) {
        runWaves(*pool, count, waves_, turn);
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
    writeBackPositions(neighbourIndex_);
}
