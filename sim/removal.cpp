// Removal of particles that left the box |x|, |y|, |z| <= 5: they go back to
// the back of the pool, out of the cell map, and every spring that touched
// them is purged from the other particles' lists and deleted.
//
// A particle whose position is not finite counts as escaped as well: left in
// place it would never leave, and through its springs it would spread NaN to
// every partner.
#include "sim/simulation.h"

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
        if (!hasEscaped(p)) {
            ++index;
            continue;
        }
        anyEscaped = true;
        p->active = 0;
        pool.push_back(p);
        moveParticle(cells, p, p->cell);  // inactive now: only taken out
        p->springs.clear();
        particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!anyEscaped) return;

    for (Particle* p : particles) p->springs.remove_if(touchesInactive);
    for (auto it = springs.begin(); it != springs.end();) {
        if (touchesInactive(*it)) {
            delete *it;
            it = springs.erase(it);
        } else {
            ++it;
        }
    }
}
