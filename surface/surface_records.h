// The records of an extracted surface: a sample of the field (also a vertex
// of the surface) and a triangle of three such vertices.
#pragma once

#include "core/vec4.h"

// A sample of the surface field; also a vertex of the extracted surface.
struct FieldSample {
    double value = 0.0;
    Vec4 normal;  // unnormalised, pointing out of the liquid
    Vec4 pos;     // world coordinates
};

struct SurfaceTriangle {
    FieldSample vertices[3];  // in drawing order, counter-clockwise from outside
};
