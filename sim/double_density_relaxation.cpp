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
    prepareNeighbourRuns(neighbourIndex_);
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
        if (work.along.size() < 7 * n + 24) work.along.resize(7 * n + 24);
        if (work.pushed.size() < n + 8) work.pushed.resize(n + 8);
        double* const distance = work.along.data();
        double* const q = distance + n;
        double* const q2s = q + n;
        double* const q3s = q2s + n;
        double* const vx = q3s + n;
        double* const vy = vx + n + 8;
        double* const vz = vy + n + 8;
        int32_t* const movedSlot = work.pushed.data();

        // No range test here: an entry beyond h (possible while h < 1) has
        // q < 0 and adds a little to rho and a negative amount to rhoNear.
        // The terms of every entry come first, as many at a time as the
        // machine can; the sums then add them up in the entries' order.
        kernel.densityTerms(near.d2.data(), n, invH, distance, q, q2s, q3s);
        double rho = 0.0;
        double rhoNear = 0.0;
        for (size_t e = 0; e < n; ++e) {
            rho = rho + q2s[e];
            rhoNear = rhoNear + q3s[e];
        }
        i->density = rho;  // kept for measuring; the stage never reads it back
        const double pressure = (rho - rho0) * k;
        const double pressureNear = kNear * rhoNear;

        // The move of each entry closer than h (r / h < 1, which is q > 0),
        // d times the direction of getNeighbours ((0, 0, 0) for coincident
        // particles), in the entries' order.
        const size_t closer = kernel.densityMoves(n, q, distance, near.ex.data(), near.ey.data(), near.ez.data(),
                                                  near.slot.data(), pressure, pressureNear, dt, movedSlot, vx, vy, vz);

        // Each neighbour moves in the entries' order; the particle's own
        // move is the sum of the opposites, applied after the last one.
        double* const xs = copies.x.data();
        double* const ys = copies.y.data();
        double* const zs = copies.z.data();
        double dx = 0.0, dy = 0.0, dz = 0.0;
        for (size_t m = 0; m < closer; ++m) {
            const size_t j = static_cast<size_t>(movedSlot[m]);
            const double x = vx[m], y = vy[m], z = vz[m];
            xs[j] = xs[j] + x;
            ys[j] = ys[j] + y;
            zs[j] = zs[j] + z;
            dx = dx - x;
            dy = dy - y;
            dz = dz - z;
        }
        atX = atX + dx;
        atY = atY + dy;
        atZ = atZ + dz;
    };
    if (pool != nullptr) {
        runTurns(*pool, count, deps_, turn);
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
    writeBackPositions(neighbourIndex_);
}
