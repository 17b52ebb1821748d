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

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/thread_pool.h"
#include "render/sphere_impostors.h"
#include "render/sphere_list.h"

namespace {

// Spheres sent between two flushes: four batches for a full pool of 256.
const int SPHERES_PER_BATCH = 64;

// Triangles a thread copies at a time when a picture keeps the surface: about
// 1.7 MB, so that a surface of thousands of particles (100,000 triangles and
// more, over 20 MB) is copied by the whole pool; a smaller one by the caller.
const size_t TRIANGLES_PER_COPY = 8192;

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

void drawSurface(const FluidPicture& picture, const float* colours)
{
    const bool mirrored = picture.mirrored;
    if (mirrored) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        setCubeMapping(true);
    } else {
        glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    }
    // Normals go over unnormalised; GL_NORMALIZE is on.
    glBegin(GL_TRIANGLES);
    for (const SurfaceTriangle& triangle : *picture.triangles) {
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

void drawParticles(const FluidPicture& picture, const float* colours)
{
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    int sent = 0;
    for (size_t i = 0; i < picture.positions.size(); ++i) {
        if (picture.active[i] != 1) continue;
        const Vec4& pos = picture.positions[i];
        if (colours) glColor4f(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 1.0f);
        if (sent > 0 && sent % SPHERES_PER_BATCH == 0) glFlush();
        ++sent;
        glPushMatrix();
        glTranslatef(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z));
        particleSphere.draw(picture.particleRadius);
        glPopMatrix();
    }
}

// The particles as impostors, in one draw; false when they cannot be. The
// few too close to the eye for a sprite are faceted spheres.
bool drawSmoothParticles(const FluidPicture& picture, const float* colours)
{
    if (!sphereImpostorsAvailable()) return false;
    static std::vector<float> centres, shades;  // reused from frame to frame
    static std::vector<size_t> near;
    centres.clear();
    shades.clear();
    near.clear();
    const ImpostorReach reach = impostorReach();
    for (size_t i = 0; i < picture.positions.size(); ++i) {
        if (picture.active[i] != 1) continue;
        const Vec4& pos = picture.positions[i];
        const float c[3] = {static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)};
        if (!spriteCovers(reach, c, picture.particleRadius)) {
            near.push_back(i);
            continue;
        }
        centres.insert(centres.end(), c, c + 3);
        if (colours) shades.insert(shades.end(), colours + 3 * i, colours + 3 * i + 3);
    }
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    if (!drawSphereImpostors(centres.data(), colours ? shades.data() : nullptr, centres.size() / 3,
                             picture.particleRadius))
        return false;
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    for (const size_t i : near) {
        const Vec4& pos = picture.positions[i];
        if (colours) glColor4f(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 1.0f);
        glPushMatrix();
        glTranslatef(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z));
        particleSphere.draw(picture.particleRadius);
        glPopMatrix();
    }
    return true;
}

// The copy is on the frame's path, between the end of one step and the start
// of the next: the shared pool's threads, idle there, copy it in pieces.
// Resizing keeps the storage of the frames before, so that only triangles
// beyond the last frame's count are first cleared.
void copyTriangles(const std::vector<SurfaceTriangle>& from, std::vector<SurfaceTriangle>& to)
{
    static_assert(std::is_trivially_copyable_v<SurfaceTriangle>, "triangles are copied as bytes");
    const size_t n = from.size();
    to.resize(n);
    const size_t pieces = (n + TRIANGLES_PER_COPY - 1) / TRIANGLES_PER_COPY;
    const auto copyPiece = [&from, &to, n](size_t piece, unsigned) {
        const size_t first = piece * TRIANGLES_PER_COPY, end = std::min(n, first + TRIANGLES_PER_COPY);
        std::memcpy(static_cast<void*>(to.data() + first), from.data() + first, (end - first) * sizeof(SurfaceTriangle));
    };
    ThreadPool* pool = pieces > 1 ? sharedThreadPool() : nullptr;
    if (pool != nullptr) {
        pool->run(pieces, pool->size(), copyPiece);
    } else {
        for (size_t piece = 0; piece < pieces; ++piece) copyPiece(piece, 0);
    }
}

void drawObstacle(const FluidPicture& picture)
{
    glPushMatrix();
    glColor4f(1.0f, 0.4f, 1.0f, 1.0f);
    glTranslatef(static_cast<float>(picture.sphereCenter.x), static_cast<float>(picture.sphereCenter.y),
                 static_cast<float>(picture.sphereCenter.z));
    obstacleSphere.draw(picture.sphereRadius);
    glPopMatrix();
}

}  // namespace

void takeFluidPicture(const Simulation& simulation, bool keepSurface, FluidPicture& picture)
{
    const size_t n = simulation.particles.size();
    picture.positions.resize(n);
    picture.active.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Particle* p = simulation.particles[i];
        picture.positions[i] = p->pos;
        picture.active[i] = static_cast<uint8_t>(p->active == 1 ? 1 : 0);
    }
    picture.surface = simulation.mcEnabled != 0;
    if (picture.surface && keepSurface) {
        copyTriangles(simulation.triangles, picture.keptTriangles);
        picture.triangles = &picture.keptTriangles;
    } else {
        picture.keptTriangles.clear();
        picture.triangles = &simulation.triangles;
    }
    picture.particleRadius = simulation.particleRadius;
    picture.mirrored = simulation.cubeMapping != 0;
    picture.obstacle = simulation.collisionEnabled != 0;
    picture.sphereCenter = simulation.sphereCenter;
    picture.sphereRadius = simulation.sphereRadius;
}

void drawFluid(const Simulation& simulation) { drawFluid(simulation, FluidLook{}); }

void drawFluid(const Simulation& simulation, const FluidLook& look)
{
    static FluidPicture picture;  // its storage reused from frame to frame
    takeFluidPicture(simulation, false, picture);
    drawFluid(picture, look);
}

void drawFluid(const FluidPicture& picture, const FluidLook& look)
{
    const float* particleColours = fitting(look.particleColours, picture.positions.size());
    if (picture.surface) drawSurface(picture, fitting(look.vertexColours, 3 * picture.triangles->size()));
    // The spheres are opaque (alpha 1), so blending gives back their own
    // colour exactly; it only costs the rasteriser a read of every pixel
    // they cover, and is off while they are drawn.
    const bool spheres = !picture.surface || picture.obstacle;
    const bool blending = spheres && glIsEnabled(GL_BLEND) == GL_TRUE;
    if (blending) glDisable(GL_BLEND);
    if (!picture.surface && !(look.smoothSpheres && drawSmoothParticles(picture, particleColours)))
        drawParticles(picture, particleColours);
    if (picture.obstacle) drawObstacle(picture);
    if (blending) glEnable(GL_BLEND);
    glFlush();
}

void releaseFluidDrawing()
{
    particleSphere.release();
    obstacleSphere.release();
    releaseSphereImpostors();
}
