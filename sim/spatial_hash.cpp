// The spatial hash: the key of a cell, listing particles in cells, the
// neighbour query over the 3 x 3 x 3 cells around a particle, and the rehash
// stage that keeps every particle's cell current.
//
// Cells are found by their key and then told apart by exact comparison of
// their coordinates, since several cells may share a key. getNeighbours here
// is the plain query over the map; the time step's own stages use the
// faster index of neighbour_index.h, which gives the same results.
#include "sim/simulation.h"

#include <cassert>
#include <cmath>

int32_t cellKey(double x, double y, double z)
{
    // The products wrap around in 32 bits; unsigned arithmetic keeps that defined.
    const uint32_t px = static_cast<uint32_t>(truncateCoordinate(x)) * 73856093u;
    const uint32_t py = static_cast<uint32_t>(truncateCoordinate(y)) * 19349663u;
    const int32_t pz = static_cast<int32_t>(static_cast<uint32_t>(truncateCoordinate(z)) * 83492791u);
    const int32_t pzMod = pz % 2000000000;  // truncated remainder: keeps the sign of pz
    return static_cast<int32_t>(px ^ py ^ static_cast<uint32_t>(pzMod));
}

void listParticle(CellMap& cells, Particle* particle, const Vec4& coords)
{
    const int32_t key = cellKey(coords.x, coords.y, coords.z);
    const auto range = cells.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (sameXyz(it->second.coords, coords)) {
            it->second.members.push_back(particle);
            return;
        }
    }
    // A new cell goes after the cells that already have this key.
    cells.emplace(key, GridCell{coords, {particle}});
}

bool moveParticle(CellMap& cells, Particle* particle, const Vec4& newCoords)
{
    // Take out: the first entry with the particle's id among the cells that
    // share the key of its stored cell; the coordinates are not compared.
    const Vec4& old = particle->cell;
    const auto range = cells.equal_range(cellKey(old.x, old.y, old.z));
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
        std::list<Particle*>& members = it->second.members;
        auto entry = members.begin();
        while (entry != members.end() && (*entry)->id != particle->id) ++entry;
        if (entry == members.end()) continue;
        members.erase(entry);
        if (members.empty()) cells.erase(it);
        found = true;
        break;
    }
    if (particle->active == 1) listParticle(cells, particle, newCoords);
    return found;
}

std::vector<Neighbour> getNeighbours(const Particle* particle, const CellMap& cells, double squaredRadius, int flags)
{
    std::vector<Neighbour> result;
    const Particle* p = particle;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const Vec4 t{p->cell.x + dx, p->cell.y + dy, p->cell.z + dz, 0.0};
                const auto range = cells.equal_range(cellKey(t.x, t.y, t.z));
                for (auto it = range.first; it != range.second; ++it) {
                    if (!sameXyz(it->second.coords, t)) continue;
                    for (Particle* n : it->second.members) {
                        if (n->id == p->id || n->active != 1) continue;
                        const Vec4 e = n->pos - p->pos;
                        const double d2 = dot(e, e);
                        if (!(d2 < squaredRadius)) continue;
                        const double d = std::sqrt(d2);
                        Neighbour entry{};
                        if (flags & NEIGHBOUR_DISTANCE) entry.distance = d;
                        if (flags & NEIGHBOUR_DIRECTION) {
                            // Coincident particles have no direction between
                            // them: a zero vector instead of a product with 1/0.
                            if (d != 0.0) entry.direction = e * (1.0 / d);
                        }
                        if (flags & NEIGHBOUR_PARTICLE) entry.particle = n;
                        result.push_back(entry);
                    }
                }
            }
        }
    }
    return result;
}

void Simulation::rehash()
{
    const double invS = 1.0 / cubeSpacing;
    rehashMoved_ = false;
    for (Particle* p : particles) {
        if (p->active != 1) continue;
        const Vec4 c{std::floor(p->pos.x * invS), std::floor(p->pos.y * invS), std::floor(p->pos.z * invS), p->cell.w};
        if (sameXyz(c, p->cell)) continue;
        // Every particle of `particles` is listed under its stored cell.
        rehashMoved_ = true;
        [[maybe_unused]] const bool listed = moveParticle(cells, p, c);
        assert(listed && "rehash: an active particle was not listed under its cell");
        setXyz(p->cell, c);
    }
}
