// ControlId: the number that names a parameter in Simulation::setParameter
// and the panel's control for it. It is the parameter's place among the
// Simulation's parameters in declared order (sphereCenter, which no control
// changes, left out).
#pragma once

enum ControlId : int {
    CONTROL_GRAVITY = 0,
    CONTROL_H = 1,
    CONTROL_DT = 2,
    CONTROL_GAMMA = 3,
    CONTROL_SIGMA = 4,
    CONTROL_BETA = 5,
    CONTROL_ALPHA = 6,
    CONTROL_K_SPRING = 7,
    CONTROL_K = 8,
    CONTROL_K_NEAR = 9,
    CONTROL_RHO0 = 10,
    CONTROL_CUBE_SPACING = 11,
    CONTROL_RATE = 12,
    CONTROL_PAUSED = 13,
    CONTROL_MC_RESOLUTION = 14,
    CONTROL_MC_ISO_LEVEL = 15,
    CONTROL_MC_ENABLED = 16,
    CONTROL_CUBE_MAPPING = 17,
    CONTROL_PARTICLE_RADIUS = 18,
    CONTROL_SPHERE_RADIUS = 19,
    CONTROL_MU = 20,
    CONTROL_D_STICK = 21,
    CONTROL_COLLISION_ENABLED = 22,
    CONTROL_K_STICK = 23,
    CONTROL_POS_AMP = 24,
    CONTROL_VEL_AMP = 25,
};

// The ids are fixed numbers that callers pass as plain integers.
static_assert(CONTROL_GRAVITY == 0);
static_assert(CONTROL_H == 1);
static_assert(CONTROL_DT == 2);
static_assert(CONTROL_GAMMA == 3);
static_assert(CONTROL_SIGMA == 4);
static_assert(CONTROL_BETA == 5);
static_assert(CONTROL_ALPHA == 6);
static_assert(CONTROL_K_SPRING == 7);
static_assert(CONTROL_K == 8);
static_assert(CONTROL_K_NEAR == 9);
static_assert(CONTROL_RHO0 == 10);
static_assert(CONTROL_CUBE_SPACING == 11);
static_assert(CONTROL_RATE == 12);
static_assert(CONTROL_PAUSED == 13);
static_assert(CONTROL_MC_RESOLUTION == 14);
static_assert(CONTROL_MC_ISO_LEVEL == 15);
static_assert(CONTROL_MC_ENABLED == 16);
static_assert(CONTROL_CUBE_MAPPING == 17);
static_assert(CONTROL_PARTICLE_RADIUS == 18);
static_assert(CONTROL_SPHERE_RADIUS == 19);
static_assert(CONTROL_MU == 20);
static_assert(CONTROL_D_STICK == 21);
static_assert(CONTROL_COLLISION_ENABLED == 22);
static_assert(CONTROL_K_STICK == 23);
static_assert(CONTROL_POS_AMP == 24);
static_assert(CONTROL_VEL_AMP == 25);

// The number of parameters a ControlId names: 0 to CONTROL_COUNT - 1.
inline constexpr int CONTROL_COUNT = 26;
