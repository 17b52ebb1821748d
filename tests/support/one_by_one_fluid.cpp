/*
 * Draws the liquid in OpenGL immediate mode, with separate calls for each vertex or sphere, and
 * only reads the simulation. With mcEnabled set it draws the triangle list, otherwise a sphere for
 * each active particle; the collision sphere follows in both modes if enabled. It needs a current
 * GL context and leaves the current colour changed.
 */
#include "tests/support/one_by_one_fluid.h"

#include <GL/gl.h>
#include <GL/glut.h>

void drawFluidOneByOne(const Simulation& sim)
{
    const GLenum cubeMapping[] = {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
    if (sim.mcEnabled != 0) {
        if (sim.cubeMapping != 0) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            for (GLenum c : cubeMapping) glEnable(c);
        } else {
            glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
        }
        glBegin(GL_TRIANGLES);
        for (const SurfaceTriangle& t : sim.triangles) {
            for (const FieldSample& v : t.vertices) {
                glNormal3f(float(v.normal.x), float(v.normal.y), float(v.normal.z));
                glVertex3f(float(v.pos.x), float(v.pos.y), float(v.pos.z));
            }
        }
        glEnd();
        // glDisable is not allowed between glBegin and glEnd, so the states go off only here.
        if (sim.cubeMapping != 0) {
            for (GLenum c : cubeMapping) glDisable(c);
        }
    } else {
        glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
        for (const Particle* p : sim.particles) {
            if (p->active != 1) continue;
            // Without the push and pop, each translation would add to the one before.
            glPushMatrix();
            glTranslatef(float(p->pos.x), float(p->pos.y), float(p->pos.z));
            glutSolidSphere(sim.particleRadius, 8, 8);
            glPopMatrix();
        }
    }
    if (sim.collisionEnabled != 0) {
        glPushMatrix();
        glColor4f(1.0f, 0.4f, 1.0f, 1.0f);
        glTranslatef(float(sim.sphereCenter.x), float(sim.sphereCenter.y), float(sim.sphereCenter.z));
        glutSolidSphere(sim.sphereRadius, 32, 32);
        glPopMatrix();
    }
}
