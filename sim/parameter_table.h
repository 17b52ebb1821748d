// The table of the simulation's constants: for each one its name (in the
// PLY header and the state file), the label of its control, the member of
// the Simulation it sets, how that member stores a value, its start value
// and the lowest value its control accepts. setParameter, the Simulation's
// start, the control panel, the Lab's "Floor", the PLY header and the
// materials all read it, so adding a constant is one row here (and the
// member it names).
//
// The first CONTROL_COUNT rows are the ControlIds in order: a row's index is
// its ControlId. The rows after them are constants that no ControlId names
// (the floor, the tank): setParameter leaves them alone, and applyParameter
// sets them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "sim/control_id.h"
#include "sim/simulation.h"

enum class ParameterType {
    Real,   // a double, stored as given
    Whole,  // a 32-bit integer: the low 32 bits of the value truncated toward zero
    Flag,   // an 8-bit flag: the low 8 bits of the value truncated toward zero
};

// Where the constant's control is.
enum class ParameterPlace { Panel, Lab };

struct ParameterInfo {
    int id;             // its index in PARAMETERS; the ControlId of the first CONTROL_COUNT
    const char* name;   // as the PLY header and the state file write it
    const char* label;  // its control's label
    ParameterPlace place;
    ParameterType type;
    // The member it sets: the one of its type; the other two are null.
    double Simulation::*real;
    int32_t Simulation::*whole;
    uint8_t Simulation::*flag;
    double start;   // the Simulation's start value, the exact double of the decimal
    double lowest;  // its control stops here; -infinity: no limit
    bool gridStep;  // a cell size of a grid over the box: setParameter refuses one too small
};

// The smallest grid step setParameter takes: a side of the box (10 long)
// then spans 10,000 cells, a thousand times its length. Below it a grid
// over the box would hold more than 10^12 cells, and the cell coordinates
// of the particles lose their meaning long before a step reaches 0.
inline constexpr double SMALLEST_GRID_STEP = 0.001;

// The rows after the ControlIds: the floor's and the tank's.
inline constexpr int PARAMETER_FLOOR = CONTROL_COUNT;
inline constexpr int PARAMETER_TANK = CONTROL_COUNT + 1;
// The rows of the table.
inline constexpr int PARAMETER_COUNT = CONTROL_COUNT + 2;

namespace parameter_rows {
inline constexpr double NO_LIMIT = -std::numeric_limits<double>::infinity();
constexpr ParameterInfo real(int id, const char* name, const char* label, double Simulation::*member, double start,
                             double lowest = NO_LIMIT)
{
    return {id,      name,    label, ParameterPlace::Panel, ParameterType::Real, member, nullptr,
            nullptr, start,   lowest, false};
}
constexpr ParameterInfo grid(int id, const char* name, const char* label, double Simulation::*member, double start,
                             double lowest)
{
    return {id, name, label, ParameterPlace::Panel, ParameterType::Real, member, nullptr, nullptr, start, lowest, true};
}
constexpr ParameterInfo whole(int id, const char* name, const char* label, int32_t Simulation::*member, double start)
{
    return {id, name, label, ParameterPlace::Panel, ParameterType::Whole, nullptr, member, nullptr, start, NO_LIMIT,
            false};
}
constexpr ParameterInfo flag(int id, const char* name, const char* label, uint8_t Simulation::*member, double start,
                             ParameterPlace place = ParameterPlace::Panel)
{
    return {id, name, label, place, ParameterType::Flag, nullptr, nullptr, member, start, NO_LIMIT, false};
}
}  // namespace parameter_rows

// A time step, an interaction length, a hash cell or a surface grid step of
// 0 or less turns every particle into NaN or never ends: their controls stop
// at a small positive value. The surface's sample grid grows with the cube
// of 1 / "Resolution" (hundreds of megabytes for a poured blob at 0.02), so
// that one stops higher.
inline constexpr ParameterInfo PARAMETERS[PARAMETER_COUNT] = {
    parameter_rows::real(CONTROL_GRAVITY, "gravity", "Gravity", &Simulation::gravity, 0.0),
    parameter_rows::real(CONTROL_H, "h", "H", &Simulation::h, 0.8, 0.001),
    parameter_rows::real(CONTROL_DT, "dt", "Delta T", &Simulation::dt, 1.0, 0.001),
    parameter_rows::real(CONTROL_GAMMA, "gamma", "Gamma", &Simulation::gamma, 0.1),
    parameter_rows::real(CONTROL_SIGMA, "sigma", "Sigma", &Simulation::sigma, 0.4),
    parameter_rows::real(CONTROL_BETA, "beta", "Beta", &Simulation::beta, 0.4),
    parameter_rows::real(CONTROL_ALPHA, "alpha", "Alpha", &Simulation::alpha, 0.3),
    parameter_rows::real(CONTROL_K_SPRING, "kSpring", "Kspring", &Simulation::kSpring, 0.3),
    parameter_rows::real(CONTROL_K, "k", "K", &Simulation::k, 0.004),
    parameter_rows::real(CONTROL_K_NEAR, "kNear", "Knear", &Simulation::kNear, 0.01),
    parameter_rows::real(CONTROL_RHO0, "rho0", "Rho0", &Simulation::rho0, 10.0),
    parameter_rows::grid(CONTROL_CUBE_SPACING, "cubeSpacing", "Cube Spacing", &Simulation::cubeSpacing, 0.7, 0.001),
    parameter_rows::whole(CONTROL_RATE, "rate", "Rate", &Simulation::rate, 12),
    parameter_rows::flag(CONTROL_PAUSED, "paused", "PAUSE", &Simulation::paused, 0),
    parameter_rows::grid(CONTROL_MC_RESOLUTION, "mcResolution", "Resolution", &Simulation::mcResolution, 0.1, 0.02),
    parameter_rows::real(CONTROL_MC_ISO_LEVEL, "mcIsoLevel", "Surface", &Simulation::mcIsoLevel, 1.5),
    parameter_rows::flag(CONTROL_MC_ENABLED, "mcEnabled", "Enable", &Simulation::mcEnabled, 0),
    parameter_rows::flag(CONTROL_CUBE_MAPPING, "cubeMapping", "Cube Mapping", &Simulation::cubeMapping, 1),
    parameter_rows::real(CONTROL_PARTICLE_RADIUS, "particleRadius", "Particle Radius", &Simulation::particleRadius,
                         0.1),
    parameter_rows::real(CONTROL_SPHERE_RADIUS, "sphereRadius", "Sphere Radius", &Simulation::sphereRadius, 0.8),
    parameter_rows::real(CONTROL_MU, "mu", "Mu", &Simulation::mu, 0.05),
    parameter_rows::real(CONTROL_D_STICK, "dStick", "dStick", &Simulation::dStick, 0.026),
    parameter_rows::flag(CONTROL_COLLISION_ENABLED, "collisionEnabled", "Enable Collision",
                         &Simulation::collisionEnabled, 0),
    parameter_rows::real(CONTROL_K_STICK, "kStick", "kStick", &Simulation::kStick, 1.2),
    parameter_rows::real(CONTROL_POS_AMP, "posAmp", "Pos. Amp.", &Simulation::posAmp, 0.2),
    parameter_rows::real(CONTROL_VEL_AMP, "velAmp", "Vel. Amp", &Simulation::velAmp, 0.01),
    parameter_rows::flag(PARAMETER_FLOOR, "floorEnabled", "Floor", &Simulation::floorEnabled, 0, ParameterPlace::Lab),
    parameter_rows::flag(PARAMETER_TANK, "tankEnabled", "Tank", &Simulation::tankEnabled, 0, ParameterPlace::Lab),
};

// Each row sits at its own index, so that PARAMETERS[id] is the row of id.
constexpr bool rowsInIdOrder()
{
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        if (PARAMETERS[i].id != i) return false;
    return true;
}
static_assert(rowsInIdOrder(), "every row of PARAMETERS must sit at the index of its id");

// The row's value as a double (integers and flags widened).
double parameterValue(const Simulation& simulation, const ParameterInfo& row);

// Whether setParameter takes `value` for the row: a double constant needs a
// finite number (an infinity or a NaN spreads to every particle), a grid
// step one of at least SMALLEST_GRID_STEP (0 or less never ends a grid).
// Integers and flags take any value, truncated. False with the reason.
bool parameterAccepts(const ParameterInfo& row, double value, std::string& reason);

// Stores a value into the row's member, converted as its type says. An
// index outside 0 to PARAMETER_COUNT - 1 changes nothing.
void applyParameter(Simulation& simulation, int index, double value);

// Every constant at its start value.
void applyStartValues(Simulation& simulation);
