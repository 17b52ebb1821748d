// Springs between neighbouring particles give the liquid its elasticity.
//
// adjustSprings creates a spring for each newly handled pair (rest length h),
// lets rest lengths yield plastically when a spring is stretched or
// compressed beyond the fraction gamma, and removes springs whose rest length
// has grown beyond h. applySpringDisplacements then pushes and pulls each
// spring's two particles toward its rest length. Both change positions and
// rest lengths only, never velocities.
//
// The springDone marker closes a particle at its own turn and when it is
// handled as a neighbour, so each pair is handled at most once per step.
#include "sim/simulation.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// The first spring of i's list that links i and j, comparing by id in either
// orientation. A particle is handled as a neighbour at most once per step,
// so this runs at most once per particle and step.
Spring* findSpring(const Particle* i, const Particle* j)
{
    for (Spring* s : i->springs)
        if ((s->a->id == i->id && s->b->id == j->id) || (s->b->id == i->id && s->a->id == j->id)) return s;
    return nullptr;
}
}  // namespace

void Simulation::adjustSprings()
{
    // Phase 1: plasticity, and creation of the springs of new pairs. On
    // several threads each turn keeps the springs it makes, and they join
    // the list afterwards in the order of their turns.
    beginNeighbourQueries(&Particle::springDone);
    unsigned count = 1;
    ThreadPool* pool = neighbourStagePool(count);
    const bool deferred = pool != nullptr;
    const auto turn = [this, deferred](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        closeNeighbour(i, &Particle::springDone, -1);
        TurnScratch& own = scratch_[thread];
        collectOpenNeighbours(neighbourIndex_, i, h, own.neighbours);  // closed ones would be skipped below
        for (const NearParticle& e : own.neighbours) {
            Particle* j = particleAt(neighbourIndex_, e.slot);
            if (j->springDone != 0) continue;
            assert(j != i && "springs: a particle is its own neighbour");
            Spring* s = findSpring(i, j);
            if (s == nullptr) {
                // A new spring starts at the interaction radius, not at the
                // current distance.
                s = new Spring{i, j, h};
                if (deferred) {
                    own.made.emplace_back(static_cast<uint32_t>(t), s);
                } else {
                    springs.push_back(s);
                }
                i->springs.push_back(s);
                j->springs.push_back(s);
            }
            closeNeighbour(j, &Particle::springDone, e.slot);
            const double r = std::sqrt(e.d2);
            const double L = s->restLength;
            const double d = gamma * L;
            if (L + d < r) {
                s->restLength = L + (r - L - d) * (dt * alpha);  // stretched beyond tolerance
            } else if (L - d > r) {
                s->restLength = L - ((L - d) - r) * (dt * alpha);  // compressed beyond tolerance
            }
        }
    };
    if (pool != nullptr) {
        for (unsigned p = 0; p < count; ++p) scratch_[p].made.clear();
        runWaves(*pool, count, waves_, turn);
        std::vector<std::pair<uint32_t, Spring*>>& made = scratch_[0].made;
        for (unsigned p = 1; p < count; ++p) made.insert(made.end(), scratch_[p].made.begin(), scratch_[p].made.end());
        // Each thread's springs are in the order it made them, so a stable
        // sort by turn restores the order of the sequence.
        std::stable_sort(made.begin(), made.end(),
                         [](const std::pair<uint32_t, Spring*>& x, const std::pair<uint32_t, Spring*>& y) {
                             return x.first < y.first;
                         });
        for (const auto& entry : made) springs.push_back(entry.second);
        made.clear();
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }

    // Phase 2: a spring whose rest length grew beyond h breaks.
    for (auto it = springs.begin(); it != springs.end();) {
        Spring* s = *it;
        if (!(s->restLength > h)) {
            ++it;
            continue;
        }
        for (Particle* end : {s->a, s->b}) {
            auto entry = std::find(end->springs.begin(), end->springs.end(), s);
            if (entry != end->springs.end()) end->springs.erase(entry);
        }
        it = springs.erase(it);
        delete s;
    }
}

void Simulation::applySpringDisplacements()
{
    const double invH = 1.0 / h;
    const double stiffness = dt * sigma * kSpring;
    for (Spring* s : springs) {
        Particle* a = s->a;
        Particle* b = s->b;
        assert(a != b && a->active == 1 && b->active == 1 && "springs: a spring must join two active particles");
        const Vec4 v = b->pos - a->pos;
        const double r = length(v);
        Vec4 n;  // coincident particles: no direction, so no displacement
        if (r >= 1e-10) n = v * (1.0 / r);
        const double L = s->restLength;
        const double D = (1.0 - L * invH) * stiffness * (L - r);
        const double half = 0.5 * D;
        const Vec4 w = half * n;
        a->pos -= w;
        b->pos += w;
    }
}
