// The floor: while floorEnabled is set, a plane at y = particleRadius holds
// the liquid up, so that a particle's sphere rests on the floor grid (y = 0)
// instead of falling through it. Like the obstacle it has friction and a
// sticky layer, and like the obstacle it changes positions only, after the
// pressure and the obstacle have moved them; updateVelocities then turns the
// corrections into velocity, so a particle put back on the floor stops
// falling.
//
// Gravity pulls toward y = 0 from both sides while the obstacle is off, so a
// particle resting on the floor, above y = 0, is still pulled down onto it.
#include "sim/simulation.h"

void Simulation::applyFloor()
{
    for (Particle* p : particles) {
        Vec4& pos = p->pos;
        const double d = pos.y - particleRadius;  // height above the floor
        if (d < 0.0) {
            // Below: back onto the floor, and friction takes the share mu of
            // this step's horizontal move (since advance).
            pos.y = particleRadius;
            const double keep = 1.0 - mu;
            pos.x = p->prevPos.x + keep * (pos.x - p->prevPos.x);
            pos.z = p->prevPos.z + keep * (pos.z - p->prevPos.z);
        } else if (d < dStick) {
            // In the sticky layer: pulled down by dt^2 kStick d (1 - d / dStick).
            const double S = dt * kStick * d * (1.0 - d / dStick);
            pos.y = pos.y - dt * S;
        }
    }
}
