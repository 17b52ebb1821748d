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
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void Simulation::doubleDensityRelaxation()
{
    const double invH = 1.0 / h;
    beginNeighbourQueries();
    unsigned count = 1;
    ThreadPool* pool = neighbourStagePool(count);
    // The turns move the index's copies of the positions, side by side in
    // one array, and the particles get theirs when the stage ends. (Without
    // the asserts, an active particle listed nowhere moves itself.)
    const auto turn = [this, invH](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        NeighbourIndex& index = neighbourIndex_;
        // An active particle of `particles` is listed, so it has a slot.
        const int32_t own = slotOf(index, i);
        assert(own >= 0 && "density: an active particle is not in the cell map");
        double* const at = own >= 0 ? &index.copies[own].x : &i->pos.x;
        static_assert(offsetof(NeighbourIndex::Copy, y) == offsetof(NeighbourIndex::Copy, x) + sizeof(double) &&
                          offsetof(NeighbourIndex::Copy, z) == offsetof(NeighbourIndex::Copy, x) + 2 * sizeof(double) &&
                          offsetof(Vec4, y) == offsetof(Vec4, x) + sizeof(double) &&
                          offsetof(Vec4, z) == offsetof(Vec4, x) + 2 * sizeof(double),
                      "density: positions are three doubles side by side");
        // Distances and directions are those of the query, taken before any
        // neighbour moves in this turn.
        TurnScratch& work = scratch_[thread];
        NeighbourColumns& near = work.columns;
        collectNeighbourColumns(index, i, at[0], at[1], at[2], h, near);
        const size_t n = near.count;
        if (work.along.size() < 7 * n) work.along.resize(7 * n);
        if (work.pushed.size() < n) work.pushed.resize(n);
        double* const distance = work.along.data();
        double* const scaled = distance + n;
        double* const q2s = scaled + n;
        double* const q3s = q2s + n;
        int32_t* const pushed = work.pushed.data();

        // No range test here: an entry beyond h (possible while h < 1) has
        // q < 0 and adds a little to rho and a negative amount to rhoNear.
        // The terms of every entry come first, two at a time where the
        // machine can; the sums then add them up in the entries' order.
        size_t e = 0;
#if defined(__SSE2__)
        const __m128d invH2 = _mm_set1_pd(invH), one = _mm_set1_pd(1.0);
        for (; e + 2 <= n; e += 2) {
            const __m128d r = _mm_sqrt_pd(_mm_loadu_pd(near.d2.data() + e));
            const __m128d sv = _mm_mul_pd(r, invH2);
            const __m128d q = _mm_sub_pd(one, sv);
            const __m128d q2 = _mm_mul_pd(q, q);
            _mm_storeu_pd(distance + e, r);
            _mm_storeu_pd(scaled + e, sv);
            _mm_storeu_pd(q2s + e, q2);
            _mm_storeu_pd(q3s + e, _mm_mul_pd(q2, q));
        }
#endif
        for (; e < n; ++e) {
            const double r = std::sqrt(near.d2[e]);
            const double sv = r * invH;
            const double q = 1.0 - sv;
            const double q2 = q * q;
            distance[e] = r;
            scaled[e] = sv;
            q2s[e] = q2;
            q3s[e] = q2 * q;
        }
        // Only the entries closer than h are pushed; they are noted here so
        // that the passes below do not branch on each entry.
        double rho = 0.0;
        double rhoNear = 0.0;
        size_t closer = 0;
        for (e = 0; e < n; ++e) {
            rho = rho + q2s[e];
            rhoNear = rhoNear + q3s[e];
            pushed[closer] = static_cast<int32_t>(e);
            closer += scaled[e] < 1.0;
        }
        i->density = rho;  // kept for measuring; the stage never reads it back
        const double pressure = (rho - rho0) * k;
        const double pressureNear = kNear * rhoNear;

        // The move of each pushed neighbour, d times the direction of
        // getNeighbours ((0, 0, 0) for coincident particles).
        double* const vx = q3s + n;
        double* const vy = vx + n;
        double* const vz = vy + n;
        // The differences of the query, taken again from the copies, none of
        // which has moved yet in this turn.
        const double px = at[0], py = at[1], pz = at[2];
        NeighbourIndex::Copy* const copies = index.copies.data();
        const int32_t* const slots = near.slot.data();
        size_t m = 0;
#if defined(__SSE2__)
        const __m128d pressure2 = _mm_set1_pd(pressure), pressureNear2 = _mm_set1_pd(pressureNear);
        const __m128d dt2 = _mm_set1_pd(dt), half = _mm_set1_pd(0.5), zero = _mm_setzero_pd();
        for (; m + 2 <= closer; m += 2) {
            const size_t a = static_cast<size_t>(pushed[m]), b = static_cast<size_t>(pushed[m + 1]);
            const __m128d q = _mm_sub_pd(one, _mm_set_pd(scaled[b], scaled[a]));
            __m128d d = _mm_add_pd(_mm_mul_pd(pressure2, q), _mm_mul_pd(pressureNear2, _mm_mul_pd(q, q)));
            d = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(d, dt2), dt2), half);
            const __m128d r = _mm_set_pd(distance[b], distance[a]);
            const __m128d inv = _mm_div_pd(one, r);
            const __m128d apart = _mm_cmpneq_pd(r, zero);
            const NeighbourIndex::Copy& ja = copies[slots[a]];
            const NeighbourIndex::Copy& jb = copies[slots[b]];
            const __m128d ex = _mm_sub_pd(_mm_set_pd(jb.x, ja.x), _mm_set1_pd(px));
            const __m128d ey = _mm_sub_pd(_mm_set_pd(jb.y, ja.y), _mm_set1_pd(py));
            const __m128d ez = _mm_sub_pd(_mm_set_pd(jb.z, ja.z), _mm_set1_pd(pz));
            const __m128d x = _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(ex, inv)));
            const __m128d y = _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(ey, inv)));
            const __m128d z = _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(ez, inv)));
            _mm_storeu_pd(vx + m, x);
            _mm_storeu_pd(vy + m, y);
            _mm_storeu_pd(vz + m, z);
        }
#endif
        for (; m < closer; ++m) {
            const size_t a = static_cast<size_t>(pushed[m]);
            const double q = 1.0 - scaled[a];
            const double d = (pressure * q + pressureNear * (q * q)) * dt * dt * 0.5;
            const double r = distance[a];
            const double inv = 1.0 / r;
            const bool apart = r != 0.0;
            const NeighbourIndex::Copy& j = copies[slots[a]];
            vx[m] = d * (apart ? (j.x - px) * inv : 0.0);
            vy[m] = d * (apart ? (j.y - py) * inv : 0.0);
            vz[m] = d * (apart ? (j.z - pz) * inv : 0.0);
        }

        // Each neighbour moves in the entries' order; the particle's own
        // move is the sum of the opposites, applied after the last one.
        double dx = 0.0, dy = 0.0, dz = 0.0;
        for (m = 0; m < closer; ++m) {
            NeighbourIndex::Copy& j = copies[slots[pushed[m]]];
            j.x = j.x + vx[m];
            j.y = j.y + vy[m];
            j.z = j.z + vz[m];
            dx = dx - vx[m];
            dy = dy - vy[m];
            dz = dz - vz[m];
        }
        at[0] = at[0] + dx;
        at[1] = at[1] + dy;
        at[2] = at[2] + dz;
    };
    if (pool != nullptr) {
        runWaves(*pool, count, waves_, turn);
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
    writeBackPositions(neighbourIndex_);
}
