// Removal of particles that left the box |x|, |y|, |z| <= 5: they go back to
// the back of the pool, out of the cell map, and every spring that touched
// them is purged from the other particles' lists and deleted.
//
// A particle whose position is not finite counts as escaped as well: left in
// place it would never leave, and through its springs it would spread NaN to
// every partner.
#include "sim/simulation.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
bool outside(double v) { return std::fabs(v) > 5.0 || !std::isfinite(v); }

bool hasEscaped(const Particle* p) { return outside(p->pos.x) || outside(p->pos.y) || outside(p->pos.z); }

bool touchesInactive(const Spring* s) { return s->a->active == 0 || s->b->active == 0; }
}  // namespace

void Simulation::removeEscapedParticles()
{
    bool anyEscaped = false;
    for (size_t index = 0; index < particles.size();) {
        Particle* p = particles[index];
        assert(p->active == 1 && "removal: a particle in `particles` is not active");
        if (!hasEscaped(p)) {
            ++index;
            continue;
        }
        anyEscaped = true;
        p->active = 0;
        pool.push_back(p);
        [[maybe_unused]] const bool listed = moveParticle(cells, p, p->cell);  // inactive now: only taken out
        assert(listed && "removal: an escaping particle was not listed under its cell");
        p->springs.clear();
        particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!anyEscaped) return;
    assert(std::none_of(pool.begin(), pool.end(), [](const Particle* q) { return q->active != 0; }) &&
           "removal: a particle in `pool` is active");

    // Every spring that touches an inactive particle goes: out of the lists
    // of its ends in the scene (an escaped particle's list is empty now), out
    // of `springs`, and deleted. The order of what stays is kept everywhere.
    checkPairIds();
    indexSprings();
    // Which ids are in the scene. Should two particles of the scene share an
    // id, or one have an id beyond the records, every list is searched the
    // slow way instead.
    inScene_.assign(records_.size(), 0);
    bool strayIds = false;
    for (const Particle* p : particles) {
        if (p->id < 0 || static_cast<size_t>(p->id) >= inScene_.size() || inScene_[p->id] != 0) {
            strayIds = true;
            break;
        }
        inScene_[p->id] = 1;
    }
    if (strayIds)
        for (Particle* p : particles) p->springs.remove_if(touchesInactive);
    size_t kept = 0;
    for (Spring* s : springOrder_) {
        if (!touchesInactive(s)) {
            assert(s->a->active == 1 && s->b->active == 1 && "removal: a kept spring has an inactive end");
            springOrder_[kept++] = s;
            continue;
        }
        if (!strayIds) {
            for (Particle* end : {s->a, s->b}) {
                if (end->active == 1 && static_cast<size_t>(end->id) < inScene_.size() && inScene_[end->id] != 0) {
                    auto& list = end->springs;
                    const auto entry = std::find(list.rbegin(), list.rend(), s);
                    if (entry != list.rend()) list.erase(std::prev(entry.base()));
                }
            }
        }
        deleteSpring(s);
    }
    springOrder_.resize(kept);
}
