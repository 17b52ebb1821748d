// The tank's outline: twelve lines, the floor's rectangle, the top's and the
// four upright corners, in the floor grid's grey.
#include "render/tank_outline.h"

#include <GL/gl.h>

#include <initializer_list>

void drawTankOutline(double halfWidth)
{
    const float w = static_cast<float>(halfWidth);
    const float bottom = 0.0f, top = 5.0f;
    const float corners[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.8f, 0.8f, 0.8f);
    glBegin(GL_LINES);
    for (int i = 0; i < 4; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 4];
        for (const float y : {bottom, top}) {
            glVertex3f(a[0], y, a[1]);
            glVertex3f(b[0], y, b[1]);
        }
        glVertex3f(a[0], bottom, a[1]);
        glVertex3f(a[0], top, a[1]);
    }
    glEnd();
    glPopAttrib();
}
