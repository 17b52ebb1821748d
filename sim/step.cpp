// One time step, and its three integration stages.
//
// Velocities change first (gravity, viscosity), positions are then predicted
// from them (advance), the predicted positions are relaxed (springs, pressure,
// obstacle, floor), and the velocities are finally recomputed from how far each
// particle really moved. The cell map is brought up to date before every
// stage that searches neighbours or removes particles.
#include "sim/simulation.h"

#include <cmath>

void Simulation::step()
{
    if (paused != 0) return;
    // Between a rehash that moved nobody and the next stage, the cell map is
    // as the stage before took its snapshot of it. Whatever happens, the
    // claim ends with the step.
    struct Forget {
        bool& claim;
        ~Forget() { claim = false; }
    } forget{cellsAsSnapshot_};
    applyGravity();
    applyViscosity();
    advance();
    rehash();
    cellsAsSnapshot_ = !rehashMoved_;
    adjustSprings();
    cellsAsSnapshot_ = false;
    applySpringDisplacements();
    rehash();
    cellsAsSnapshot_ = !rehashMoved_;
    doubleDensityRelaxation();
    cellsAsSnapshot_ = false;
    if (collisionEnabled != 0) resolveCollisions();
    if (floorEnabled != 0) applyFloor();
    if (tankEnabled != 0) applyTank();
    updateVelocities();
    rehash();
    removeEscapedParticles();
    if (mcEnabled != 0) extractSurface();
}

// Gravity along y. With the obstacle on it pulls only particles above y = 0;
// without it, it pulls toward the plane y = 0 from both sides. Also opens the
// per-step markers of the viscosity and spring stages.
void Simulation::applyGravity()
{
    for (Particle* p : particles) {
        if (p->active != 1) continue;
        if (collisionEnabled != 0) {
            if (p->pos.y > 0.0) p->vel.y = p->vel.y - gravity * dt;
        } else if (p->pos.y > 0.0) {
            p->vel.y = p->vel.y - gravity * dt;
        } else if (p->pos.y < 0.0) {
            p->vel.y = p->vel.y + gravity * dt;
        }
        p->viscosityDone = 0;
        p->springDone = 0;
    }
}

// Remembers where each particle starts and moves it by dt times its velocity.
void Simulation::advance()
{
    for (Particle* p : particles) {
        if (p->active != 1) continue;
        setXyz(p->prevPos, p->pos);
        p->pos += dt * p->vel;
    }
}

// Every displacement since advance becomes velocity. A step too short to
// divide by (0, or below about 5.6e-309, whose reciprocal overflows) moves
// nothing, so the velocities stay as they are: divided by it they would turn
// infinite or NaN, and the removal would then take every particle away.
void Simulation::updateVelocities()
{
    const double invDt = 1.0 / dt;
    if (!std::isfinite(invDt)) return;
    for (Particle* p : particles) setXyz(p->vel, (p->pos - p->prevPos) * invDt);
}
