// The reference time step: the pairwise stages written straight from their
// description, over getNeighbours and the particles' spring lists.
#include "tests/sim/literal_step.h"

#include <algorithm>

// Reference versions of the pairwise stages, plus the step that runs them in order with the
// Simulation's own stages. Each walks sim.particles in list order, skips inactive ones and applies
// changes at once, so later turns see what earlier ones left and reordering the list changes the
// result. In viscosity and spring adjustment, done markers on the particles keep a pair from being
// handled again from its other end.
void literalViscosity(Simulation& sim)
{
    std::vector<Neighbour> work;
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        i->viscosityDone = 1;
        work = getNeighbours(i, sim.cells, sim.h, 7);
        for (const Neighbour& e : work) {
            Particle* j = e.particle;
            if (j->viscosityDone != 0) continue;
            const double q = e.distance / sim.h;
            const Vec4& n = e.direction;
            const double u = n.x * (i->vel.x - j->vel.x) + n.y * (i->vel.y - j->vel.y) + n.z * (i->vel.z - j->vel.z);
            // Only approaching pairs exchange an impulse; the negated test also drops a NaN.
            if (!(u > 0)) continue;
            const double I = u * (sim.beta * u + sim.sigma) * ((1 - q) * sim.dt);
            // Each side takes half, with opposite signs: u = 1, beta = sigma = 0.4, q = 0.5 and dt
            // = 1 give I = 0.4, so 0.2 each along n.
            const double vx = 0.5 * I * n.x, vy = 0.5 * I * n.y, vz = 0.5 * I * n.z;
            i->vel.x -= vx;
            i->vel.y -= vy;
            i->vel.z -= vz;
            j->vel.x += vx;
            j->vel.y += vy;
            j->vel.z += vz;
            // Closed to later turns as a neighbour, but j still gets its own turn. A pair skipped
            // above leaves j open.
            j->viscosityDone = 1;
        }
    }
}

void literalAdjustSprings(Simulation& sim)
{
    std::vector<Neighbour> work;
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        i->springDone = 1;
        work = getNeighbours(i, sim.cells, sim.h, 5);
        for (const Neighbour& e : work) {
            Particle* j = e.particle;
            if (j->springDone != 0) continue;
            Spring* s = nullptr;
            for (Spring* candidate : i->springs) {
                if ((candidate->a->id == i->id && candidate->b->id == j->id) ||
                    (candidate->b->id == i->id && candidate->a->id == j->id)) {
                    s = candidate;
                    break;
                }
            }
            // A new spring starts at rest length h and is adjusted in this same pass.
            if (s == nullptr) {
                s = new Spring{i, j, sim.h};
                sim.springs.push_back(s);
                i->springs.push_back(s);
                j->springs.push_back(s);
            }
            j->springDone = 1;
            const double r = e.distance;
            const double L = s->restLength;
            const double d = sim.gamma * L;
            // Within gamma * L of the rest length nothing changes. With L = 0.8, gamma = 0.1,
            // alpha = 0.3, dt = 1 and r = 0.5, the excess 0.72 - 0.5 = 0.22 shortens L to 0.734.
            if (L + d < r)
                s->restLength = L + (r - L - d) * (sim.dt * sim.alpha);
            else if (L - d > r)
                s->restLength = L - ((L - d) - r) * (sim.dt * sim.alpha);
        }
    }
    for (auto it = sim.springs.begin(); it != sim.springs.end();) {
        Spring* s = *it;
        if (s->restLength > sim.h) {
            // Both particles' lists must hold the spring, and must drop it before the delete or
            // they keep a dangling pointer.
            s->a->springs.erase(std::find(s->a->springs.begin(), s->a->springs.end(), s));
            s->b->springs.erase(std::find(s->b->springs.begin(), s->b->springs.end(), s));
            it = sim.springs.erase(it);
            delete s;
        } else {
            ++it;
        }
    }
}

void literalDoubleDensityRelaxation(Simulation& sim)
{
    const double invH = 1 / sim.h;
    std::vector<Neighbour> work;
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        work = getNeighbours(i, sim.cells, sim.h, 7);
        double rho = 0, rhoNear = 0;
        for (const Neighbour& e : work) {
            const double q = 1 - e.distance * invH;
            rho += q * q;
            rhoNear += q * q * q;
        }
        // Negative below rho0, which draws particles together: rho = 0.25, rho0 = 10, k = 0.004
        // give -0.039.
        const double P = (rho - sim.rho0) * sim.k;
        const double PNear = sim.kNear * rhoNear;
        double dx = 0, dy = 0, dz = 0;
        for (const Neighbour& e : work) {
            const double s = e.distance * invH;
            // The query bounds the squared distance by h, so at h = 0.8 a neighbour 0.85 away is
            // listed but not pushed.
            if (!(s < 1)) continue;
            const double q = 1 - s;
            const double D = (P * q + PNear * (q * q)) * sim.dt * sim.dt * 0.5;
            const double vx = D * e.direction.x, vy = D * e.direction.y, vz = D * e.direction.z;
            e.particle->pos.x += vx;
            e.particle->pos.y += vy;
            e.particle->pos.z += vz;
            dx -= vx;
            dy -= vy;
            dz -= vz;
        }
        i->pos.x += dx;
        i->pos.y += dy;
        i->pos.z += dz;
    }
}

void literalStep(Simulation& sim)
{
    if (sim.paused != 0) return;
    sim.applyGravity();
    literalViscosity(sim);
    sim.advance();
    // Positions have moved, and the next stage finds its pairs through sim.cells.
    sim.rehash();
    literalAdjustSprings(sim);
    sim.applySpringDisplacements();
    sim.rehash();
    literalDoubleDensityRelaxation(sim);
    if (sim.collisionEnabled != 0) sim.resolveCollisions();
    sim.updateVelocities();
    sim.rehash();
    sim.removeEscapedParticles();
}
