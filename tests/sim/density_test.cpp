// Double density relaxation: density, near density, and the displacements
// of one particle's turn (its neighbours are bystanders that take no turn).
#include "tests/sim/sim_fixture.h"

namespace {

using Density = SimFixture;

// The displacement i's turn gives a neighbour at distance r along +x, for
// the start values of h, k, kNear and rho0, given the turn's rho and rhoNear.
double pairDisplacement(double r, double rho, double rhoNear, double dt)
{
    const double invH = 1.0 / 0.8;
    const double P = (rho - 10.0) * 0.004;
    const double PNear = 0.01 * rhoNear;
    const double q = 1.0 - r * invH;
    return (P * q + PNear * (q * q)) * dt * dt * 0.5 * (r * (1.0 / r));
}

TEST_F(Density, LoneParticleDoesNotMove)
{
    Particle* i = placeParticle(sim, 0.1, 0.2, 0.3);
    sim.doubleDensityRelaxation();
    EXPECT_EQ(i->pos.x, 0.1);
    EXPECT_EQ(i->pos.y, 0.2);
    EXPECT_EQ(i->pos.z, 0.3);
}

// One neighbour at 0.4: q = 0.5, rho = 0.25, rhoNear = 0.125, P = -0.039,
// PNear = 0.00125, and D is about -0.0096: the two draw together by that
// much each. Doubling dt quadruples the displacement.
TEST_F(Density, WorkedExample)
{
    for (double dt : {1.0, 2.0}) {
        Simulation s;
        s.allocateParticles();
        s.dt = dt;
        Particle* i = placeParticle(s, 0.1, 0.1, 0.1);
        Particle* j = placeBystander(s, 0.5, 0.1, 0.1);
        s.doubleDensityRelaxation();
        const double r = 0.5 - 0.1;
        const double q = 1.0 - r * (1.0 / 0.8);
        EXPECT_DOUBLE_EQ(q * q, 0.25);
        EXPECT_DOUBLE_EQ((q * q - 10.0) * 0.004, -0.039);
        EXPECT_DOUBLE_EQ(0.01 * (q * q * q), 0.00125);
        const double v = pairDisplacement(r, q * q, q * q * q, dt);
        EXPECT_NEAR(v, -0.0096 * dt * dt, 0.0001 * dt * dt);
        EXPECT_EQ(j->pos.x, 0.5 + v);
        EXPECT_EQ(i->pos.x, 0.1 + (0.0 - v));
        EXPECT_EQ(j->pos.y, 0.1);
    }
}

// A neighbour at exactly h adds nothing and is not displaced. One at 0.85,
// inside the search radius but beyond h, has q = -1/16: it adds q^2 to rho
// and the negative q^3 to rhoNear, and is not displaced itself.
TEST_F(Density, NeighboursAtAndBeyondH)
{
    Particle* i = placeParticle(sim, 0.35, 0.1, 0.1);
    Particle* atH = placeBystander(sim, 0.35, 0.9, 0.1);
    Particle* beyond = placeBystander(sim, 0.35 - 0.85, 0.1, 0.1);
    Particle* near = placeBystander(sim, 0.75, 0.1, 0.1);
    sim.doubleDensityRelaxation();
    EXPECT_EQ(atH->pos.x, 0.35);
    EXPECT_EQ(atH->pos.y, 0.9);
    EXPECT_EQ(beyond->pos.x, 0.35 - 0.85);

    const double rFar = 0.35 - (0.35 - 0.85);
    const double rNear = 0.75 - 0.35;
    const double qAtH = 1.0 - (0.9 - 0.1) * (1.0 / 0.8);
    const double qFar = 1.0 - rFar * (1.0 / 0.8);
    const double qNear = 1.0 - rNear * (1.0 / 0.8);
    EXPECT_EQ(qAtH, 0.0);
    EXPECT_NEAR(qFar, -0.0625, 1e-12);
    // The query's order: beyond (cell -1), atH (cell 1 along y), near (cell 1 along x).
    double rho = 0.0, rhoNear = 0.0;
    for (double q : {qFar, qAtH, qNear}) {
        rho = rho + q * q;
        rhoNear = rhoNear + q * q * q;
    }
    const double v = pairDisplacement(rNear, rho, rhoNear, 1.0);
    EXPECT_NE(v, pairDisplacement(rNear, qNear * qNear, qNear * qNear * qNear, 1.0));
    EXPECT_EQ(near->pos.x, 0.75 + v);
    EXPECT_EQ(i->pos.x, 0.35 + (0.0 - v));
}

}  // namespace
