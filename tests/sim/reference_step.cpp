// The reference time step: every stage written out in the simplest form,
// one straightforward loop each, on the Simulation's public containers. It
// shares no code with the simulation library, so that a fault in a fast
// stage, in the cell key, in the listing of particles in cells or in the
// neighbour index shows up as a difference between the two. Where the order
// of a formula's operations decides the last bit, it is written in the order
// the formula gives, which the fast stages keep too; those places say so.
#include "tests/sim/reference_step.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

bool sameCell(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A cell coordinate truncated toward zero to 32 bits. Values beyond the range
// saturate and NaN gives 0, where a bare conversion would be undefined.
int32_t truncated(double v)
{
    if (std::isnan(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// The low 32 bits of a product, read as a signed 32-bit integer: the
// two's-complement wrap-around of a 32-bit multiplication.
int32_t wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The key of the cell at c. The remainder of the z product is C++'s
// truncated one, so a negative product gives a remainder of zero or less.
int32_t keyOf(const Vec4& c)
{
    const int32_t px = wrapped(int64_t{truncated(c.x)} * 73856093);
    const int32_t py = wrapped(int64_t{truncated(c.y)} * 19349663);
    const int32_t pz = wrapped(int64_t{truncated(c.z)} * 83492791);
    return px ^ py ^ (pz % 2000000000);
}

// Takes p out of the cell its stored `cell` names: among the cells with that
// key, in map order, the first member with p's id goes, whatever the cell's
// coordinates; a cell left empty goes too. Nothing happens if p is not found.
void takeOut(CellMap& cells, const Particle* p)
{
    const int32_t key = keyOf(p->cell);
    for (auto cell = cells.lower_bound(key); cell != cells.end() && cell->first == key; ++cell) {
        std::list<Particle*>& members = cell->second.members;
        for (auto m = members.begin(); m != members.end(); ++m) {
            if ((*m)->id != p->id) continue;
            members.erase(m);
            if (members.empty()) cells.erase(cell);
            return;
        }
    }
}

// Appends p to the cell at coords, found by key and then by its coordinates;
// a missing cell is made after those that already have the key (a multimap
// inserts at the end of the range of equal keys).
void putIn(CellMap& cells, Particle* p, const Vec4& coords)
{
    const int32_t key = keyOf(coords);
    for (auto cell = cells.lower_bound(key); cell != cells.end() && cell->first == key; ++cell) {
        if (sameCell(cell->second.coords, coords)) {
            cell->second.members.push_back(p);
            return;
        }
    }
    cells.insert({key, GridCell{coords, {p}}});
}

struct Near {
    Particle* particle;
    double distance;
    Vec4 direction;  // unit vector from the querying particle to the neighbour
};

// The active particles other than p strictly closer than sqrt(h), from the
// 27 cells around p's stored cell: offsets dx, then dy, then dz from -1 to 1,
// each cell's members in order. Coincident particles get direction (0, 0, 0).
std::vector<Near> neighboursOf(const Simulation& sim, const Particle* p)
{
    std::vector<Near> found;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const Vec4 t{p->cell.x + dx, p->cell.y + dy, p->cell.z + dz, 0.0};
                const int32_t key = keyOf(t);
                for (auto cell = sim.cells.lower_bound(key); cell != sim.cells.end() && cell->first == key; ++cell) {
                    if (!sameCell(cell->second.coords, t)) continue;
                    for (Particle* n : cell->second.members) {
                        if (n->id == p->id || n->active != 1) continue;
                        const double ex = n->pos.x - p->pos.x;
                        const double ey = n->pos.y - p->pos.y;
                        const double ez = n->pos.z - p->pos.z;
                        // Summed x, then y, then z: the order matters for the bits.
                        const double d2 = ex * ex + ey * ey + ez * ez;
                        if (!(d2 < sim.h)) continue;
                        const double d = std::sqrt(d2);
                        Near e{n, d, Vec4{}};
                        if (d != 0.0) {
                            // A product with 1/d, not a division: it decides the bits.
                            const double inv = 1.0 / d;
                            e.direction = Vec4{ex * inv, ey * inv, ez * inv, 0.0};
                        }
                        found.push_back(e);
                    }
                }
            }
        }
    }
    return found;
}

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

bool outsideBox(double v) { return std::fabs(v) > 5.0 || !std::isfinite(v); }

bool touchesInactive(const Spring* s) { return s->a->active == 0 || s->b->active == 0; }

}  // namespace

void referenceGravity(Simulation& sim)
{
    for (Particle* p : sim.particles) {
        if (p->active != 1) continue;
        if (sim.collisionEnabled != 0) {
            // With the obstacle, only particles above y = 0 fall.
            if (p->pos.y > 0) p->vel.y -= sim.gravity * sim.dt;
        } else {
            // Without it, gravity pulls toward y = 0 from both sides.
            if (p->pos.y > 0) p->vel.y -= sim.gravity * sim.dt;
            if (p->pos.y < 0) p->vel.y += sim.gravity * sim.dt;
        }
        p->viscosityDone = 0;
        p->springDone = 0;
    }
}

void referenceViscosity(Simulation& sim)
{
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        i->viscosityDone = 1;
        const std::vector<Near> near = neighboursOf(sim, i);
        for (const Near& e : near) {
            Particle* j = e.particle;
            if (j->viscosityDone != 0) continue;
            const Vec4& n = e.direction;
            const double q = e.distance / sim.h;
            const double u = n.x * (i->vel.x - j->vel.x) + n.y * (i->vel.y - j->vel.y) + n.z * (i->vel.z - j->vel.z);
            if (!(u > 0)) continue;
            // Grouped as the formula groups it: the order matters for the bits.
            const double I = u * (sim.beta * u + sim.sigma) * ((1 - q) * sim.dt);
            i->vel.x -= 0.5 * I * n.x;
            i->vel.y -= 0.5 * I * n.y;
            i->vel.z -= 0.5 * I * n.z;
            j->vel.x += 0.5 * I * n.x;
            j->vel.y += 0.5 * I * n.y;
            j->vel.z += 0.5 * I * n.z;
            j->viscosityDone = 1;
        }
    }
}

void referenceAdvance(Simulation& sim)
{
    for (Particle* p : sim.particles) {
        if (p->active != 1) continue;
        p->prevPos.x = p->pos.x;
        p->prevPos.y = p->pos.y;
        p->prevPos.z = p->pos.z;
        p->pos.x += sim.dt * p->vel.x;
        p->pos.y += sim.dt * p->vel.y;
        p->pos.z += sim.dt * p->vel.z;
    }
}

void referenceRehash(Simulation& sim)
{
    // A product with the reciprocal, not a division: it decides the cell of
    // a particle on a cell boundary.
    const double invS = 1 / sim.cubeSpacing;
    for (Particle* p : sim.particles) {
        if (p->active != 1) continue;
        const Vec4 c{std::floor(p->pos.x * invS), std::floor(p->pos.y * invS), std::floor(p->pos.z * invS), p->cell.w};
        if (sameCell(c, p->cell)) continue;
        takeOut(sim.cells, p);
        putIn(sim.cells, p, c);
        p->cell = c;
    }
}

void referenceAdjustSprings(Simulation& sim)
{
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        i->springDone = 1;
        const std::vector<Near> near = neighboursOf(sim, i);
        for (const Near& e : near) {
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
            if (L + d < r)
                s->restLength = L + (r - L - d) * (sim.dt * sim.alpha);
            else if (L - d > r)
                s->restLength = L - ((L - d) - r) * (sim.dt * sim.alpha);
        }
    }

    for (auto it = sim.springs.begin(); it != sim.springs.end();) {
        Spring* s = *it;
        if (!(s->restLength > sim.h)) {
            ++it;
            continue;
        }
        for (Particle* end : {s->a, s->b}) {
            for (auto entry = end->springs.begin(); entry != end->springs.end(); ++entry) {
                if (*entry == s) {
                    end->springs.erase(entry);
                    break;
                }
            }
        }
        it = sim.springs.erase(it);
        delete s;
    }
}

void referenceSpringDisplacements(Simulation& sim)
{
    const double invH = 1 / sim.h;
    for (Spring* s : sim.springs) {
        Particle* a = s->a;
        Particle* b = s->b;
        const double vx = b->pos.x - a->pos.x;
        const double vy = b->pos.y - a->pos.y;
        const double vz = b->pos.z - a->pos.z;
        const double r = length(vx, vy, vz);
        double nx = 0, ny = 0, nz = 0;
        if (r >= 1e-10) {
            nx = vx * (1 / r);
            ny = vy * (1 / r);
            nz = vz * (1 / r);
        }
        const double L = s->restLength;
        // Multiplied left to right as written: the order matters for the bits.
        const double D = (1 - L * invH) * (sim.dt * sim.sigma * sim.kSpring) * (L - r);
        a->pos.x -= 0.5 * D * nx;
        a->pos.y -= 0.5 * D * ny;
        a->pos.z -= 0.5 * D * nz;
        b->pos.x += 0.5 * D * nx;
        b->pos.y += 0.5 * D * ny;
        b->pos.z += 0.5 * D * nz;
    }
}

void referenceDoubleDensityRelaxation(Simulation& sim)
{
    const double invH = 1 / sim.h;
    for (Particle* i : sim.particles) {
        if (i->active != 1) continue;
        const std::vector<Near> near = neighboursOf(sim, i);
        double rho = 0, rhoNear = 0;
        for (const Near& e : near) {
            const double q = 1 - e.distance * invH;
            rho += q * q;
            rhoNear += q * q * q;
        }
        const double P = (rho - sim.rho0) * sim.k;
        const double PNear = sim.kNear * rhoNear;
        double dx = 0, dy = 0, dz = 0;
        for (const Near& e : near) {
            const double s = e.distance * invH;
            if (!(s < 1)) continue;
            const double q = 1 - s;
            // Multiplied left to right as written: the order matters for the bits.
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

void referenceCollisions(Simulation& sim)
{
    const Vec4& c = sim.sphereCenter;
    const double R = sim.particleRadius + sim.sphereRadius;
    const double dt = sim.dt;
    for (Particle* p : sim.particles) {
        Vec4& pos = p->pos;
        const double dist = length(pos.x - c.x, pos.y - c.y, pos.z - c.z);
        const double d = dist - R;
        if (!(dist < R) && !(d < sim.dStick)) continue;

        // The unit vector toward the centre, from the position now; none
        // within 1e-6 of the centre. A division by e, not a product with
        // 1/e: it decides the bits.
        double nx = 0, ny = 0, nz = 0;
        const double e = length(c.x - pos.x, c.y - pos.y, c.z - pos.z);
        if (e >= 1e-6) {
            nx = (c.x - pos.x) / e;
            ny = (c.y - pos.y) / e;
            nz = (c.z - pos.z) / e;
        }

        if (dist < R) {
            // Friction: this step's motion V split along n and across it.
            const double Vx = p->vel.x * dt, Vy = p->vel.y * dt, Vz = p->vel.z * dt;
            const double w = Vx * nx + Vy * ny + Vz * nz;
            const double VNx = w * nx, VNy = w * ny, VNz = w * nz;
            const double VTx = Vx - VNx, VTy = Vy - VNy, VTz = Vz - VNz;
            pos.x -= dt * (VNx - sim.mu * VTx);
            pos.y -= dt * (VNy - sim.mu * VTy);
            pos.z -= dt * (VNz - sim.mu * VTz);
            // Push out along the ray from the centre.
            const double dist2 = length(pos.x - c.x, pos.y - c.y, pos.z - c.z);
            if (dist2 < R) {
                const double f = 1 - dist2 / R;
                pos.x += (pos.x - c.x) * f;
                pos.y += (pos.y - c.y) * f;
                pos.z += (pos.z - c.z) * f;
            }
        } else {
            // The sticky shell: a pull toward the centre.
            const double S = dt * sim.kStick * d * (1 - d / sim.dStick);
            pos.x += dt * S * nx;
            pos.y += dt * S * ny;
            pos.z += dt * S * nz;
        }
    }
}

void referenceFloor(Simulation& sim)
{
    // The plane y = particleRadius, with the obstacle's friction and sticky layer.
    const double top = sim.particleRadius;
    for (Particle* p : sim.particles) {
        const double d = p->pos.y - top;
        if (d < 0) {
            p->pos.y = top;
            p->pos.x = p->prevPos.x + (1 - sim.mu) * (p->pos.x - p->prevPos.x);
            p->pos.z = p->prevPos.z + (1 - sim.mu) * (p->pos.z - p->prevPos.z);
        } else if (d < sim.dStick) {
            p->pos.y = p->pos.y - sim.dt * (sim.dt * sim.kStick * d * (1 - d / sim.dStick));
        }
    }
}

void referenceUpdateVelocities(Simulation& sim)
{
    // A product with 1/dt, not a division: it decides the bits.
    const double invDt = 1 / sim.dt;
    for (Particle* p : sim.particles) {
        p->vel.x = (p->pos.x - p->prevPos.x) * invDt;
        p->vel.y = (p->pos.y - p->prevPos.y) * invDt;
        p->vel.z = (p->pos.z - p->prevPos.z) * invDt;
    }
}

void referenceRemoveEscaped(Simulation& sim)
{
    // Outside the box |x|, |y|, |z| <= 5, or not finite.
    bool anyEscaped = false;
    size_t index = 0;
    while (index < sim.particles.size()) {
        Particle* p = sim.particles[index];
        if (!outsideBox(p->pos.x) && !outsideBox(p->pos.y) && !outsideBox(p->pos.z)) {
            ++index;
            continue;
        }
        anyEscaped = true;
        p->active = 0;
        sim.pool.push_back(p);
        takeOut(sim.cells, p);
        p->springs.clear();
        sim.particles.erase(sim.particles.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!anyEscaped) return;

    for (Particle* p : sim.particles) {
        for (auto it = p->springs.begin(); it != p->springs.end();) {
            if (touchesInactive(*it))
                it = p->springs.erase(it);
            else
                ++it;
        }
    }
    for (auto it = sim.springs.begin(); it != sim.springs.end();) {
        if (touchesInactive(*it)) {
            delete *it;
            it = sim.springs.erase(it);
        } else {
            ++it;
        }
    }
}

void referenceStep(Simulation& sim)
{
    if (sim.paused != 0) return;
    referenceGravity(sim);
    referenceViscosity(sim);
    referenceAdvance(sim);
    referenceRehash(sim);
    referenceAdjustSprings(sim);
    referenceSpringDisplacements(sim);
    referenceRehash(sim);
    referenceDoubleDensityRelaxation(sim);
    if (sim.collisionEnabled != 0) referenceCollisions(sim);
    if (sim.floorEnabled != 0) referenceFloor(sim);
    referenceUpdateVelocities(sim);
    referenceRehash(sim);
    referenceRemoveEscaped(sim);
}
