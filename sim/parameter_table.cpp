// Reading and storing a constant through its row of the table. Integers
// take the low 32 bits of the truncated value, flags its low 8, as the
// panel's controls have always set them.
#include "sim/parameter_table.h"

#include <cmath>

#include "sim/saturating.h"

double parameterValue(const Simulation& simulation, const ParameterInfo& row)
{
    switch (row.type) {
    case ParameterType::Real: return simulation.*row.real;
    case ParameterType::Whole: return static_cast<double>(simulation.*row.whole);
    case ParameterType::Flag: return static_cast<double>(simulation.*row.flag);
    }
    return 0.0;
}

bool parameterAccepts(const ParameterInfo& row, double value, std::string& reason)
{
    if (row.type != ParameterType::Real) return true;
    if (!std::isfinite(value)) {
        reason = "not a finite number";
        return false;
    }
    if (row.gridStep && !(value >= SMALLEST_GRID_STEP)) {
        reason = "a grid step must be 0.001 or more";
        return false;
    }
    return true;
}

void applyParameter(Simulation& simulation, int index, double value)
{
    if (index < 0 || index >= PARAMETER_COUNT) return;
    const ParameterInfo& row = PARAMETERS[index];
    const auto asInteger = [value] {
        return static_cast<int32_t>(static_cast<uint32_t>(truncateSaturating<int64_t>(value)));
    };
    switch (row.type) {
    case ParameterType::Real: simulation.*row.real = value; break;
    case ParameterType::Whole: simulation.*row.whole = asInteger(); break;
    case ParameterType::Flag: simulation.*row.flag = static_cast<uint8_t>(asInteger() & 0xFF); break;
    }
}

void applyStartValues(Simulation& simulation)
{
    for (const ParameterInfo& row : PARAMETERS) applyParameter(simulation, row.id, row.start);
}
