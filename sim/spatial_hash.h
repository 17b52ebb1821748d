// The spatial hash: occupied cells of a uniform cubic grid, kept in an
// ordered multimap under an integer hash of their coordinates, and the
// neighbour query that every pairwise stage finds its pairs through.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "sim/records.h"
#include "sim/saturating.h"

// One occupied cell. It exists only while it has members.
struct GridCell {
    Vec4 coords;                   // integer-valued cell coordinates
    std::list<Particle*> members;  // in order of arrival
};

// Keyed by cellKey of the coordinates; cells with equal keys stay in order
// of creation and are told apart by their coords.
using CellMap = std::multimap<int32_t, GridCell>;

// One entry of a query result. Only the requested fields are filled.
struct Neighbour {
    double distance;
    Vec4 direction;  // unit vector from the querying particle to the neighbour
    Particle* particle;
};

enum : int {
    NEIGHBOUR_DISTANCE = 1,
    NEIGHBOUR_DIRECTION = 2,
    NEIGHBOUR_PARTICLE = 4,
};

// Truncation toward zero to 32 bits as cellKey applies it to each coordinate:
// a value beyond the range saturates, and one that is not a number gives 0.
inline int32_t truncateCoordinate(double value) { return truncateSaturating<int32_t>(value); }

// The hash of a cell's coordinates; each coordinate is truncated toward zero
// to 32 bits (saturating when it is not finite or does not fit).
int32_t cellKey(double x, double y, double z);

// Takes the particle out of the cell its stored `cell` names and, if it is
// active, lists it in the cell at newCoords. Does not change `cell`. Returns
// whether it was found to be taken out: a particle listed nowhere is only
// put in, which is no error.
bool moveParticle(CellMap& cells, Particle* particle, const Vec4& newCoords);

// The put-in half of moveParticle on its own, for a particle listed nowhere:
// appends it to the cell at coords, creating that cell if needed.
void listParticle(CellMap& cells, Particle* particle, const Vec4& coords);

// The active particles closer than the square root of squaredRadius, found
// in the 3 x 3 x 3 cells around the particle's stored cell.
std::vector<Neighbour> getNeighbours(const Particle* particle, const CellMap& cells, double squaredRadius, int flags);
