// A solid sphere of fixed slices and stacks kept in a display list, for
// drawing the same sphere many times a frame without making its geometry
// again for each one.
#pragma once

#include <GL/gl.h>

class SphereList {
public:
    SphereList(int slices, int stacks) : slices_(slices), stacks_(stacks) {}

    // Draws a sphere of `radius` around the origin of the current modelview
    // matrix: the vertices, normals and order of glutSolidSphere(radius,
    // slices, stacks). Compiles the list on first use and again whenever the
    // radius differs from the last one; between those it only calls it.
    void draw(double radius);

    // Deletes the list, if any; the next draw compiles it again. Needs the
    // context the list was compiled in to be current.
    void release();

private:
    int slices_;
    int stacks_;
    double radius_ = 0.0;
    GLuint list_ = 0;
};
