// The materials: sets of the liquid's own constants that make it behave as
// a familiar substance, chosen in the Lab's "Material" list. A material sets
// the viscosity (sigma, beta), the springs (stiffness, plasticity, yield
// ratio), the pressure (stiffness, near stiffness) and the rest density,
// each through setParameter, and leaves every other constant (gravity, H,
// the time step, the obstacle, the surface, pouring) as it stands. "Default"
// is the start values of the parameter table, read from it.
#pragma once

#include "sim/control_id.h"
#include "sim/parameter_table.h"
#include "sim/simulation.h"

// The constants a material sets, in the order of a row's values.
inline constexpr int MATERIAL_PARAMETERS[] = {CONTROL_SIGMA, CONTROL_BETA,  CONTROL_K_SPRING, CONTROL_ALPHA,
                                              CONTROL_GAMMA, CONTROL_K,     CONTROL_K_NEAR,   CONTROL_RHO0};
inline constexpr int MATERIAL_VALUES = sizeof MATERIAL_PARAMETERS / sizeof MATERIAL_PARAMETERS[0];

struct Material {
    const char* name;  // as the Lab lists it
    double values[MATERIAL_VALUES];  // for MATERIAL_PARAMETERS, in order
    const char* look;  // what to look for, in a few words
};

enum MaterialId : int { MATERIAL_DEFAULT = 0, MATERIAL_WATER, MATERIAL_HONEY, MATERIAL_JELLY, MATERIAL_SLIME };
inline constexpr int MATERIAL_COUNT = 5;
// What materialShown gives when the constants are no material's.
inline constexpr int MATERIAL_CUSTOM = -1;

namespace material_rows {
constexpr double start(int slot) { return PARAMETERS[MATERIAL_PARAMETERS[slot]].start; }
}  // namespace material_rows

// Why each value. The viscosity is weak in this method (a particle takes
// one impulse a step as a neighbour), so the springs and the pressure carry
// most of what tells the materials apart. A spring pulls only once
// plasticity (Alpha) has brought its rest length below H, so a material
// that should hold together needs an Alpha high enough for its springs to
// take hold while a drop falls; the yield ratio (Gamma) is how far a spring
// may then be strained before its rest length gives way. The springs' pull
// is Sigma x Kspring per unit of strain and per step: above about 2 they
// overshoot and the liquid boils, and so it does with K above about 0.01 or
// Knear above about 0.03 at these rest densities. The figures in the README
// come from a drop of 1,024 ("Drop" in the Lab) with each material.
inline constexpr Material MATERIALS[MATERIAL_COUNT] = {
    {"Default",
     {material_rows::start(0), material_rows::start(1), material_rows::start(2), material_rows::start(3),
      material_rows::start(4), material_rows::start(5), material_rows::start(6), material_rows::start(7)},
     "the start values: a drop splashes into a thin puddle"},
    // Runny: hardly any viscosity and springs too weak to hold anything, so
    // the drop splashes out into the widest, thinnest sheet.
    {"Water", {0.1, 0.1, 0.1, 0.3, 0.1, 0.004, 0.01, 10}, "splashes widest, at once, into a thin sheet"},
    // Thick: high viscosity and springs of middling stiffness that give way
    // at a small strain, at a high rest density: a drop lands as a low dome
    // that goes on sinking and spreading long after the splash.
    {"Honey", {2, 1.2, 1.2, 0.5, 0.025, 0.006, 0.01, 15}, "lands as a dome, then sinks and spreads slowly"},
    // Elastic: the stiffest springs the step takes (Sigma x Kspring 2.1),
    // set quickly, and a strong near pressure that keeps the particles from
    // packing down, held in by a strong pressure: a drop squashes as it
    // lands and springs back up, and keeps the most height.
    {"Jelly", {0.7, 1.2, 3, 0.5, 0.02, 0.008, 0.03, 12.5}, "squashes, springs back up, keeps its height"},
    // Stretchy: springs that hardly ever give way (little plasticity, a wide
    // yield ratio), so they pile up, the most of any material, and hold the
    // liquid in one piece as it spreads.
    {"Slime", {0.5, 0.5, 1, 0.05, 0.3, 0.008, 0.01, 12}, "spreads in one piece, held by the most springs"},
};

// Sets the material's constants through setParameter; an id outside 0 to
// MATERIAL_COUNT - 1 changes nothing.
void applyMaterial(Simulation& simulation, int material);

// The material whose constants the simulation holds as the panel shows
// them (each value to single precision), or MATERIAL_CUSTOM when there is
// none: the Lab's "Material" reads it, so it names a material only while
// the panel shows its values.
int materialShown(const Simulation& simulation);
