// A sphere compiled once into a display list with GLUT's own sphere, so that
// every call replays exactly the vertices glutSolidSphere sends (the pixels
// do not change), without the allocations, sines and cosines GLUT spends on
// making them for each sphere. The list holds geometry only: colour,
// material and transform stay the caller's.
#include "render/sphere_list.h"

#include <GL/glut.h>

void SphereList::draw(double radius)
{
    if (list_ == 0 || radius != radius_) {
        if (list_ == 0) list_ = glGenLists(1);
        if (list_ == 0) {  // no list name to be had: draw it the slow way
            glutSolidSphere(radius, slices_, stacks_);
            return;
        }
        glNewList(list_, GL_COMPILE);
        glutSolidSphere(radius, slices_, stacks_);
        glEndList();
        radius_ = radius;
    }
    glCallList(list_);
}

void SphereList::release()
{
    if (list_ != 0) glDeleteLists(list_, 1);
    list_ = 0;
}
