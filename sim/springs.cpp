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
//
// A pair's spring is the first spring of the turn's particle that links the
// two. The table of springs by their ends' ids (spring_pairs.h) holds it
// while no pair has two springs; otherwise the turn walks its own list once.
// The springs are visited in their order through springOrder_
// (spring_order.cpp), not through the list.
//
// In a large scene with threads to spare, the first phase learns every pair
// it will handle from the neighbour lists (neighbour_lists.h) instead of
// turn by turn, and works the pairs that have a spring on several threads.
//
// A new pair farther apart than (1 + gamma) h (the query reaches sqrt(h),
// beyond h while h < 1) stretches its new spring past h at once, and the
// second phase would break it again: in a settled liquid of 16,384
// particles, 2,400 of the 2,500 springs made in a step. When nothing could
// see such a spring in between (endsHaveOwnIds), it is not made at all.
#include "sim/simulation.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// The id of the particle s links i to, or -1 when s does not touch i: the j
// for which findSpring's test ((a is i and b is j) or (b is i and a is j),
// by id) holds. A spring has at most one such j.
int32_t partnerOf(const Spring* s, int32_t i)
{
    if (s->a->id == i) return s->b->id;
    if (s->b->id == i) return s->a->id;
    return -1;
}

// The first spring of i's list that links i and j, comparing by id in either
// orientation: the slow way, for a partner whose id lies outside the lookup.
Spring* findSpring(const Particle* i, const Particle* j)
{
    for (Spring* s : i->springs)
        if ((s->a->id == i->id && s->b->id == j->id) || (s->b->id == i->id && s->a->id == j->id)) return s;
    return nullptr;
}

// Takes s out of end's list. A spring is listed once by each end (the
// stages keep it so, and a loaded state is checked for it), so its entry is
// the first equal to it; and a spring that breaks is most often one made in
// this very run, at the back of the list, so the search starts there.
void unlinkEnd(Particle* end, const Spring* s)
{
    std::list<Spring*>& list = end->springs;
    const auto entry = std::find(list.rbegin(), list.rend(), s);
    if (entry != list.rend()) list.erase(std::prev(entry.base()));
}

// A spring's rest length yields toward the distance r of its ends when it
// is stretched or compressed beyond the tolerance gamma.
double yieldedRestLength(double L, double r, double gamma, double rate)
{
    const double d = gamma * L;
    if (L + d < r) return L + (r - L - d) * rate;  // stretched beyond tolerance
    if (L - d > r) return L - ((L - d) - r) * rate;  // compressed beyond tolerance
    return L;
}

void yieldRestLength(Spring* s, double r, double gamma, double rate)
{
    s->restLength = yieldedRestLength(s->restLength, r, gamma, rate);
}

// Whether every particle a spring of this stage can join has an id no other
// one has: the turns' own (the active ones of particles), each listed in the
// snapshot under its id, and their neighbours (listed too). Both ends of a
// spring made in the first phase are closed as it is made, so with ids of
// their own no later turn of the phase looks their pair up again, and a new
// spring that yields beyond h is seen by nothing before the second phase
// breaks it.
bool endsHaveOwnIds(const NeighbourIndex& index, const std::vector<Particle*>& particles)
{
    if (index.slotsByAddress) return false;  // some listed particle shares its id or has none
    for (const Particle* p : particles)
        if (p->active == 1 && slotOf(index, p) < 0) return false;
    return true;
}
}  // namespace

void Simulation::adjustSprings()
{
    // Phase 1: plasticity, and creation of the springs of new pairs. On
    // several threads each turn keeps the springs it makes, and they join
    // the list afterwards in the order of their turns.
    checkPairIds();
    indexSprings();
    beginNeighbourQueries(&Particle::springDone);
    unsigned count = 1;
    if (adjustSpringsFromLists()) {
        breakOverstretchedSprings();
        return;
    }
    ThreadPool* pool = neighbourStagePool(count);
    const bool deferred = pool != nullptr;
    const bool skipBroken = endsHaveOwnIds(neighbourIndex_, particles);
    const auto turn = [this, deferred, skipBroken](size_t t, unsigned thread) {
        Particle* i = particles[t];
        if (i->active != 1) return;
        closeNeighbour(i, &Particle::springDone, -1);
        TurnScratch& own = scratch_[thread];
        collectOpenNeighbours(neighbourIndex_, i, h, own.neighbours);  // closed ones would be skipped below
        bool looked = false;  // whether own.partner holds i's springs yet (only while ambiguous)
        for (const NearParticle& e : own.neighbours) {
            Particle* j = particleAt(neighbourIndex_, e.slot);
            if (j->springDone != 0) continue;
            assert(j != i && "springs: a particle is its own neighbour");
            Spring* s = nullptr;
            if (!springPairs_.ambiguous) {
                s = findPair(springPairs_, i->id, j->id);
            } else {
                if (!looked) {
                    // Some pair has two springs: one walk of i's list finds
                    // the first spring to each partner, the one findSpring
                    // would return.
                    looked = true;
                    if (own.partner.size() < records_.size()) own.partner.resize(records_.size(), nullptr);
                    for (Spring* q : i->springs) {
                        const int32_t other = partnerOf(q, i->id);
                        if (other < 0 || static_cast<size_t>(other) >= own.partner.size() ||
                            own.partner[other] != nullptr)
                            continue;
                        own.partner[other] = q;
                        own.partnerIds.push_back(other);
                    }
                }
                const bool inLookup = j->id >= 0 && static_cast<size_t>(j->id) < own.partner.size();
                s = inLookup ? own.partner[j->id] : findSpring(i, j);
            }
            if (s != nullptr) {
                closeNeighbour(j, &Particle::springDone, e.slot);
                yieldRestLength(s, std::sqrt(e.d2), gamma, dt * alpha);
                continue;
            }
            // A new spring starts at the interaction radius, not at the
            // current distance, and yields at once.
            const double rest = yieldedRestLength(h, std::sqrt(e.d2), gamma, dt * alpha);
            closeNeighbour(j, &Particle::springDone, e.slot);
            if (skipBroken && rest > h) continue;  // broken at the end of the stage
            s = new Spring{i, j, rest};
            if (deferred) {
                own.made.emplace_back(static_cast<uint32_t>(t), s);
            } else {
                appendSpring(s);
            }
            i->springs.push_back(s);
            j->springs.push_back(s);
        }
        for (int32_t id : own.partnerIds) own.partner[id] = nullptr;
        own.partnerIds.clear();
    };
    if (pool != nullptr) {
        for (unsigned p = 0; p < count; ++p) scratch_[p].made.clear();
        runTurns(*pool, count, deps_, turn);
        std::vector<std::pair<uint32_t, Spring*>>& made = scratch_[0].made;
        for (unsigned p = 1; p < count; ++p) made.insert(made.end(), scratch_[p].made.begin(), scratch_[p].made.end());
        // Each thread's springs are in the order it made them, so a stable
        // sort by turn restores the order of the sequence.
        std::stable_sort(made.begin(), made.end(),
                         [](const std::pair<uint32_t, Spring*>& x, const std::pair<uint32_t, Spring*>& y) {
                             return x.first < y.first;
                         });
        for (const auto& entry : made) appendSpring(entry.second);
        made.clear();
    } else {
        for (size_t t = 0; t < particles.size(); ++t) turn(t, 0);
    }
    breakOverstretchedSprings();
}

// Phase 1 with every turn's pairs known at once (neighbour_lists.h): the
// earliest turn among a particle's neighbours handles it, if that comes
// before its own. Each handled pair then owns its spring, so the springs
// found yield on the pool's threads; the pairs without one get theirs
// afterwards in the order of the sequence. Says false, having done nothing,
// when the pairs cannot be known so (the stage then runs its turns).
bool Simulation::adjustSpringsFromLists()
{
    unsigned count = 1;
    if (springPairs_.ambiguous) return false;  // the turn's own list decides
    ThreadPool* pool = neighbourListsPool(count);
    if (pool == nullptr) return false;
    // Two particles of one id would find each other's springs in the table.
    std::vector<uint8_t>& seen = scratch_.empty() ? scratch_.emplace_back().seen : scratch_[0].seen;
    seen.assign(records_.size(), 0);
    for (const Particle* p : particles) {
        if (p->active != 1) continue;
        if (p->id < 0 || static_cast<size_t>(p->id) >= seen.size() || seen[p->id] != 0) return false;
        seen[p->id] = 1;
    }
    gatherLaterNeighbours(neighbourLists_, neighbourIndex_, particles, h, *pool, count);
    NeighbourLists& lists = neighbourLists_;
    const std::vector<Particle*>& listed = neighbourIndex_.particle;
    const NeighbourIndex::Columns& copies = neighbourIndex_.copies;
    const double rate = dt * alpha;
    const size_t chunks = lists.chunkCount;
    const auto handle = [&](size_t c, unsigned) {
        NeighbourLists::Chunk& chunk = lists.chunks[c];
        chunk.unmatched.clear();
        const size_t first = c * lists.turnsPerChunk;
        const size_t last = std::min(particles.size(), first + lists.turnsPerChunk);
        size_t begin = 0;
        for (size_t t = first; t < last; ++t) {
            const size_t end = chunk.ends[t - first];
            // The copies stand for the particles (see gatherLaterNeighbours).
            const int32_t own = lists.slotOfTurn[t];
            for (size_t e = begin; e < end; ++e) {
                const int32_t slot = chunk.slots[e];
                if (lists.earliestBefore[lists.turnOfSlot[slot]] != t) continue;
                const double d2 = squaredDistance(copies, slot, copies.x[own], copies.y[own], copies.z[own]);
                Spring* s = findPair(springPairs_, copies.id[own], copies.id[slot]);
                if (s == nullptr) {
                    chunk.unmatched.push_back(NeighbourLists::Unmatched{static_cast<uint32_t>(t), slot, d2});
                    continue;
                }
                yieldRestLength(s, std::sqrt(d2), gamma, rate);
            }
            begin = end;
        }
    };
    pool->run(chunks, count, handle);
    // Every turn closes its particle; here, so that the pool's threads
    // never write to the particles.
    for (Particle* p : particles)
        if (p->active == 1) p->springDone = 1;
    // Every pair was looked up above, before the first new spring: nothing
    // sees a new spring before the second phase, so one that yields beyond h
    // is not made (it would break at the end of the stage).
    for (size_t c = 0; c < chunks; ++c) {
        for (const auto& made : lists.chunks[c].unmatched) {
            // A new spring starts at the interaction radius, not at the
            // current distance, and yields at once.
            const double rest = yieldedRestLength(h, std::sqrt(made.d2), gamma, rate);
            if (rest > h) continue;
            Particle* i = particles[made.turn];
            Particle* j = listed[made.slot];
            Spring* s = new Spring{i, j, rest};
            appendSpring(s);
            i->springs.push_back(s);
            j->springs.push_back(s);
        }
    }
    return true;
}

// Phase 2: a spring whose rest length grew beyond h breaks. The springs
// that stay close up in the array, in their order.
void Simulation::breakOverstretchedSprings()
{
    // The springs lie scattered over the heap, so the walk asks for each a
    // few turns before it is looked at.
    constexpr size_t AHEAD = 16;
    const size_t n = springOrder_.size();
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k + AHEAD < n) __builtin_prefetch(&springOrder_[k + AHEAD]->restLength);
        Spring* s = springOrder_[k];
        if (!(s->restLength > h)) {
            springOrder_[kept++] = s;
            continue;
        }
        unlinkEnd(s->a, s);
        unlinkEnd(s->b, s);
        deleteSpring(s);
    }
    springOrder_.resize(kept);
}

void Simulation::applySpringDisplacements()
{
    const double invH = 1.0 / h;
    const double stiffness = dt * sigma * kSpring;
    indexSprings();
    // Each spring and its two particles are asked for some turns ahead: the
    // spring first, and its particles once the spring has come.
    constexpr size_t SPRING_AHEAD = 16, ENDS_AHEAD = 8;
    const size_t n = springOrder_.size();
    Spring* const* order = springOrder_.data();
    for (size_t k = 0; k < n; ++k) {
        if (k + SPRING_AHEAD < n) __builtin_prefetch(order[k + SPRING_AHEAD]);
        if (k + ENDS_AHEAD < n) {
            const Spring* later = order[k + ENDS_AHEAD];
            __builtin_prefetch(&later->a->pos);
            __builtin_prefetch(&later->b->pos);
        }
        Spring* s = order[k];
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
