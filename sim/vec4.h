// Vec4: the one vector type of the simulation and of the surface.
// Arithmetic uses x, y and z; w is carried along and never read.
#pragma once

struct Vec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};
