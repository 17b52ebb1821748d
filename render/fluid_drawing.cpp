// The liquid and the obstacle, drawn once per frame.
//
// With the surface on, the liquid is the triangle list of the last surface
// extraction, sent in immediate mode, white and mirroring the cube map when
// cube mapping is on, blue otherwise; with it off, every particle is a small
// blue sphere (or, asked for, a smooth sphere drawn as an impostor). Coloured
// by a quantity, each particle and each surface vertex takes the colour it is
// handed in place of the blue (the mirror is tinted by it). The obstacle
// follows in its own colour while collisions are enabled. Both spheres are display lists of GLUT's own sphere, compiled
// again only when their radius changes: GLUT makes a sphere's geometry anew
// on every call (allocations, sines and cosines), which for up to 256
// particles a frame cost about a fifth of drawing them.
//
// llvmpipe rasterises only what has been flushed to it, which is otherwise
// done at the buffer swap (or when its queue of work is full): this thread
// would transform and bin every sphere of the frame while the rasteriser's
// threads wait, and then wait for them. The spheres are therefore handed
// over in batches, and the whole liquid once it is drawn, so that one batch
// is rasterised while the next is sent, and the liquid while the panel is
// drawn. A flush changes no pixel.
#include "render/fluid_drawing.h"

#include <GL/gl.h>

#include <vector>

#include "render/sphere_impostors.h"
#include "render/sphere_list.h"

namespace {

// Spheres sent between two flushes: four batches for a full pool of 256.
const int SPHERES_PER_BATCH = 64;

SphereList particleSphere(8, 8);
SphereList obstacleSphere(32, 32);

void setCubeMapping(bool on)
{
    const GLenum capabilities[] = {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
    for (GLenum capability : capabilities) on ? glEnable(capability) : glDisable(capability);
}

// The colours of a look that fit `count` items, or null.
const float* fitting(const std::vector<float>* colours, size_t count)
{
    return colours != nullptr && colours->size() == 3 * count && count > 0 ? colours->data() : nullptr;
}

void drawSurface(const Simulation& sim, const float* colours)
{
    const bool mirrored = sim.cubeMapping != 0;
    if (mirrored) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        setCubeMapping(true);
    } else {
        glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    }
    // Normals go over unnormalised; GL_NORMALIZE is on.
    glBegin(GL_TRIANGLES);
    for (const SurfaceTriangle& triangle : sim.triangles) {
        for (const FieldSample& vertex : triangle.vertices) {
            if (colours) {  // mirrored, the colour tints the reflection
                glColor4f(colours[0], colours[1], colours[2], 1.0f);
                colours += 3;
            }
            glNormal3f(static_cast<float>(vertex.normal.x), static_cast<float>(vertex.normal.y),
                       static_cast<float>(vertex.normal.z));
            glVertex3f(static_cast<float>(vertex.pos.x), static_cast<float>(vertex.pos.y),
                       static_cast<float>(vertex.pos.z));
        }
    }
    glEnd();
    if (mirrored) setCubeMapping(false);
}

void drawParticles(const Simulation& sim, const float* colours)
{
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    int sent = 0;
    size_t n = 0;
    for (const Particle* p : sim.particles) {
        const size_t i = n++;
        if (p->active != 1) continue;
        if (colours) glColor4f(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 1.0f);
        if (sent > 0 && sent % SPHERES_PER_BATCH == 0) glFlush();
        ++sent;
        glPushMatrix();
        glTranslatef(static_cast<float>(p->pos.x), static_cast<float>(p->pos.y), static_cast<float>(p->pos.z));
        particleSphere.draw(sim.particleRadius);
        glPopMatrix();
    }
}

// The particles as impostors, in one draw; false when they cannot be. The
// few too close to the eye for a sprite are faceted spheres.
bool drawSmoothParticles(const Simulation& sim, const float* colours)
{
    if (!sphereImpostorsAvailable()) return false;
    static std::vector<float> centres, shades;  // reused from frame to frame
    static std::vector<size_t> near;
    centres.clear();
    shades.clear();
    near.clear();
    const ImpostorReach reach = impostorReach();
    size_t n = 0;
    for (const Particle* p : sim.particles) {
        const size_t i = n++;
        if (p->active != 1) continue;
        const float c[3] = {static_cast<float>(p->pos.x), static_cast<float>(p->pos.y), static_cast<float>(p->pos.z)};
        if (!spriteCovers(reach, c, sim.particleRadius)) {
            near.push_back(i);
            continue;
        }
        centres.insert(centres.end(), c, c + 3);
        if (colours) shades.insert(shades.end(), colours + 3 * i, colours + 3 * i + 3);
    }
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    if (!drawSphereImpostors(centres.data(), colours ? shades.data() : nullptr, centres.size() / 3,
                             sim.particleRadius))
        return false;
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    for (const size_t i : near) {
        const Particle* p = sim.particles[i];
        if (colours) glColor4f(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 1.0f);
        glPushMatrix();
        glTranslatef(static_cast<float>(p->pos.x), static_cast<float>(p->pos.y), static_cast<float>(p->pos.z));
        particleSphere.draw(sim.particleRadius);
        glPopMatrix();
    }
    return true;
}

void drawObstacle(const Simulation& sim)
{
    glPushMatrix();
    glColor4f(1.0f, 0.4f, 1.0f, 1.0f);
    glTranslatef(static_cast<float>(sim.sphereCenter.x), static_cast<float>(sim.sphereCenter.y),
                 static_cast<float>(sim.sphereCenter.z));
    obstacleSphere.draw(sim.sphereRadius);
    glPopMatrix();
}

}  // namespace

void drawFluid(const Simulation& simulation) { drawFluid(simulation, FluidLook{}); }

void drawFluid(const Simulation& simulation, const FluidLook& look)
{
    const float* particleColours = fitting(look.particleColours, simulation.particles.size());
    if (simulation.mcEnabled != 0) drawSurface(simulation, fitting(look.vertexColours, 3 * simulation.triangles.size()));
    // The spheres are opaque (alpha 1), so blending gives back their own
    // colour exactly; it only costs the rasteriser a read of every pixel
    // they cover, and is off while they are drawn.
    const bool spheres = simulation.mcEnabled == 0 || simulation.collisionEnabled != 0;
    const bool blending = spheres && glIsEnabled(GL_BLEND) == GL_TRUE;
    if (blending) glDisable(GL_BLEND);
    if (simulation.mcEnabled == 0 && !(look.smoothSpheres && drawSmoothParticles(simulation, particleColours)))
        drawParticles(simulation, particleColours);
    if (simulation.collisionEnabled != 0) drawObstacle(simulation);
    if (blending) glEnable(GL_BLEND);
    glFlush();
}

void releaseFluidDrawing()
{
    particleSphere.release();
    obstacleSphere.release();
    releaseSphereImpostors();
}
