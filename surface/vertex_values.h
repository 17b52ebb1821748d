// A value for every vertex of a surface from values carried by the points
// it was made from: the mean of the values of the points within reach,
// weighted as the field weighs them ((1 - r / h)^2 for r < h), or the value
// of the nearest point for a vertex that none reaches. Lets a surface be
// coloured by a quantity the points carry.
#pragma once

#include <vector>

#include "core/vec4.h"
#include "surface/surface_records.h"

// One value per vertex, three per triangle in order, into `out` (resized).
// `values` holds one value per point. With no points, every value is 0.
void valuesAtVertices(const std::vector<Vec4>& points, const std::vector<float>& values, double h,
                      const std::vector<SurfaceTriangle>& triangles, std::vector<float>& out);
