// Choosing a material, and finding which one the constants are.
#include "sim/materials.h"

void applyMaterial(Simulation& simulation, int material)
{
    // MATERIAL_CUSTOM (-1) also stops here, so a result of materialShown can be passed straight
    // back in.
    if (material < 0 || material >= MATERIAL_COUNT) return;
    for (int slot = 0; slot < MATERIAL_VALUES; ++slot)
        simulation.setParameter(MATERIAL_PARAMETERS[slot], MATERIALS[material].values[slot]);
}

int materialShown(const Simulation& simulation)
{
    for (int material = 0; material < MATERIAL_COUNT; ++material) {
        bool same = true;
        for (int slot = 0; slot < MATERIAL_VALUES && same; ++slot) {
            const double held = parameterValue(simulation, PARAMETERS[MATERIAL_PARAMETERS[slot]]);
            // Rounding both sides lets a value that went through a float still match: 0.1f widened
            // to double differs from 0.1.
            same = static_cast<float>(held) == static_cast<float>(MATERIALS[material].values[slot]);
        }
        // Were two rows equal, the lower id would win.
        if (same) return material;
    }
    return MATERIAL_CUSTOM;
}
