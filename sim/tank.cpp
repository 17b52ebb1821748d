// The tank: while tankEnabled is set, four walls just inside the box's side
// faces, at x = +-(5 - particleRadius) and z = +-(5 - particleRadius), hold
// the liquid in as the floor holds it up, so that a large volume poured or
// released inside stays there instead of leaving through the sides of the
// box. A particle that would pass a wall is put back on it, which takes away
// its move across the wall, and keeps only the share 1 - mu of its move
// along the wall since advance (friction). Like the floor it changes
// positions only, after the pressure, the obstacle and the floor have moved
// them; updateVelocities turns the corrections into velocity.
#include "sim/simulation.h"

namespace {

// Puts a coordinate that passed the wall at +-limit back on it; returns
// whether it had passed.
bool holdAtWall(double& coordinate, double limit)
{
    if (coordinate > limit) {
        coordinate = limit;
        return true;
    }
    if (coordinate < -limit) {
        coordinate = -limit;
        return true;
    }
    return false;
}

}  // namespace

void Simulation::applyTank()
{
    const double limit = tankHalfWidth();
    const double keep = 1.0 - mu;
    for (Particle* p : particles) {
        Vec4& pos = p->pos;
        const Vec4& prev = p->prevPos;
        const bool atX = holdAtWall(pos.x, limit);
        const bool atZ = holdAtWall(pos.z, limit);
        if (!atX && !atZ) continue;
        // Each wall touched takes its share of the moves along it: in a
        // corner, the vertical move is cut by both.
        const double share = atX && atZ ? keep * keep : keep;
        pos.y = prev.y + share * (pos.y - prev.y);
        if (!atX) pos.x = prev.x + share * (pos.x - prev.x);
        if (!atZ) pos.z = prev.z + share * (pos.z - prev.z);
    }
}

double Simulation::tankHalfWidth() const { return 5.0 - particleRadius; }
