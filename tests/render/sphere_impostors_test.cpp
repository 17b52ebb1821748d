// Smooth spheres drawn as impostors, against a ray caster written here: each
// pixel shows whichever of two spheres and a plane through them the eye ray
// through it meets first, so the impostors' depth meets other geometry where
// real spheres would; their colour is the fixed-function light and material
// of the program evaluated at the ray's hit; and the liquid drawn smooth
// covers what the faceted spheres cover.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/fluid_drawing.h"
#include "render/scene_setup.h"
#include "render/sphere_impostors.h"
#include "tests/render/gl_test_window.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot3(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) { return (1.0 / std::sqrt(dot3(a, a))) * a; }

// The camera of these tests: 1 down, 5 away, looking down by 30 degrees.
// A world point in eye space: rotated about x, then moved.
V3 toEye(V3 w)
{
    const double a = 30.0 * M_PI / 180.0;
    return {w.x, std::cos(a) * w.y - std::sin(a) * w.z - 1.0, std::sin(a) * w.y + std::cos(a) * w.z - 5.0};
}

void setCamera()
{
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(WIDTH) / HEIGHT, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
}

// The eye ray through the centre of pixel (x, y), y from the bottom.
V3 rayThrough(int x, int y)
{
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    const double nx = 2.0 * (x + 0.5) / WIDTH - 1.0, ny = 2.0 * (y + 0.5) / HEIGHT - 1.0;
    return unit({nx * (double(WIDTH) / HEIGHT) / f, ny / f, -1.0});
}

// The nearest hit of the ray from the eye on the sphere, or infinity.
double hitSphere(V3 ray, V3 centre, double radius)
{
    const double b = dot3(ray, centre), c = dot3(centre, centre) - radius * radius, d = b * b - c;
    return d < 0.0 ? HUGE_VAL : b - std::sqrt(d);
}

std::vector<GLubyte> readBack()
{
    std::vector<GLubyte> pixels(size_t(WIDTH) * HEIGHT * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class Impostors : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        openTestWindow();
        ScratchDir dir;  // no sky box: only the light and material matter here
        initGraphicsForSuite(simulation);
    }
    static void TearDownTestSuite()
    {
        releaseFluidDrawing();
        releaseStaticScene();
        endGraphicsForSuite();
    }
    void TearDown() override
    {
        const GLfloat specular[4] = {0.9f, 0.9f, 0.9f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        simulation.particles.clear();
    }
};

// Sphere A (green) is cut through its centre by the plane y = 0 (red, drawn
// as two triangles) and overlaps sphere B (blue). Without the specular
// highlight every pixel's strongest channel tells which it shows.
TEST_F(Impostors, MeetEachOtherAndAPlaneAtTheirTrueDepth)
{
    ASSERT_TRUE(sphereImpostorsAvailable()) << "llvmpipe offers GLSL 1.20";
    const GLfloat none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    setCamera();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(-3, 0, -3), glVertex3f(3, 0, -3), glVertex3f(3, 0, 3);
    glVertex3f(-3, 0, -3), glVertex3f(3, 0, 3), glVertex3f(-3, 0, 3);
    glEnd();
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    const V3 a{0.0, 0.0, 0.0}, b{0.55, 0.25, 0.3};
    const double ra = 0.5, rb = 0.4;
    const float centres[] = {0.0f, 0.0f, 0.0f, 0.55f, 0.25f, 0.3f};
    const float colours[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Radii differ: one sphere a call.
    ASSERT_TRUE(drawSphereImpostors(centres, colours, 1, ra));
    ASSERT_TRUE(drawSphereImpostors(centres + 3, colours + 3, 1, rb));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<GLubyte> pixels = readBack();

    // The plane y = 0 in eye space: through toEye(0), normal toEye(up) - toEye(0).
    const V3 origin = toEye({0, 0, 0});
    const V3 up = toEye({0, 1, 0}) - origin;
    size_t wrong = 0, spherePixels = 0, aOverPlane = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const V3 ray = rayThrough(x, y);
            const double tA = hitSphere(ray, toEye(a), ra), tB = hitSphere(ray, toEye(b), rb);
            double tPlane = dot3(origin, up) / dot3(ray, up);
            const V3 onPlane = tPlane * ray;
            const V3 local = onPlane - origin;
            if (!(tPlane > 0) || std::fabs(local.x) > 3 || std::fabs(dot3(local, unit(toEye({0, 0, 1}) - origin))) > 3)
                tPlane = HUGE_VAL;
            const double nearest = std::min({tA, tB, tPlane});
            int expected = 3;  // background
            if (nearest == HUGE_VAL)
                expected = 3;
            else if (nearest == tA)
                expected = 1;
            else if (nearest == tB)
                expected = 2;
            else
                expected = 0;
            if (expected == 1 || expected == 2) ++spherePixels;
            if (expected == 1 && tPlane < HUGE_VAL) ++aOverPlane;
            const GLubyte* p = &pixels[(size_t(y) * WIDTH + x) * 4];
            int shown = 3;
            if (p[0] > p[1] + 30 && p[0] > p[2] + 30)
                shown = 0;
            else if (p[1] > p[0] + 30 && p[1] > p[2] + 30)
                shown = 1;
            else if (p[2] > p[0] + 30 && p[2] > p[1] + 30)
                shown = 2;
            wrong += shown != expected;
        }
    }
    EXPECT_GT(spherePixels, 30000u);
    EXPECT_GT(aOverPlane, 8000u) << "the plane should cut sphere A";
    // Pixels along the outlines and the curves where the surfaces meet may
    // go either way.
    EXPECT_LT(wrong, 1500u) << "of " << spherePixels << " sphere pixels";
}

// The colour at points across a sphere: the program's light 0 at the eye and
// front material (ambient 0.9 of light model 0.2 and light 0.1, diffuse the
// liquid's colour, specular 0.9 with shininess 60 for a viewer at infinity),
// evaluated here at the ray's hit.
TEST_F(Impostors, AreLitAsTheFixedFunctionLightLightsAPoint)
{
    setCamera();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const V3 world{-0.4, 0.3, 0.2};
    const double radius = 0.6;
    const float centre[] = {-0.4f, 0.3f, 0.2f};
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    ASSERT_TRUE(drawSphereImpostors(centre, nullptr, 1, radius));
    const std::vector<GLubyte> pixels = readBack();
    const V3 c = toEye(world);
    const double diffuseColour[3] = {0.1, 0.2, 1.0};
    int checked = 0;
    for (int y = 0; y < HEIGHT; y += 7) {
        for (int x = 0; x < WIDTH; x += 7) {
            const V3 ray = rayThrough(x, y);
            const double t = hitSphere(ray, c, radius);
            if (t == HUGE_VAL) continue;
            const V3 hit = t * ray;
            const V3 n = (1.0 / radius) * (hit - c);
            if (-dot3(n, ray) < 0.2) continue;  // too near the outline to pin to a pixel
            const V3 L = unit(-1.0 * hit);
            const double nl = std::max(dot3(n, L), 0.0);
            const double specular = nl > 0 ? std::pow(std::max(dot3(n, unit(L + V3{0, 0, 1})), 0.0), 60.0) : 0.0;
            const GLubyte* p = &pixels[(size_t(y) * WIDTH + x) * 4];
            for (int k = 0; k < 3; ++k) {
                const double v = std::min(1.0, 0.2 * 0.9 + 0.1 * 0.9 + nl * diffuseColour[k] + specular * 0.9);
                ASSERT_NEAR(p[k], v * 255.0, 3.0) << "pixel " << x << ", " << y << " channel " << k;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

// The liquid drawn smooth covers the pixels the faceted spheres cover, but
// for their outlines, and the start (not smooth) is the faceted spheres.
TEST_F(Impostors, CoverWhatTheFacetedSpheresCover)
{
    std::vector<Particle> records(40);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].active = 1;
        records[i].pos = {-1.5 + 0.3 * double(i % 10), 0.2 + 0.35 * double(i / 10), 0.1 * double(i % 3), 1};
        simulation.particles.push_back(&records[i]);
    }
    simulation.mcEnabled = 0;
    simulation.collisionEnabled = 0;
    simulation.particleRadius = 0.12;
    auto covered = [](const std::vector<GLubyte>& px) {
        std::vector<bool> out(px.size() / 4);
        // Anything but the grey the window is cleared to.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = px[i * 4] != 89 || px[i * 4 + 1] != 89 || px[i * 4 + 2] != 89;
        return out;
    };
    auto draw = [](bool smooth) {
        setCamera();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        FluidLook look;
        look.smoothSpheres = smooth;
        drawFluid(simulation, look);
        return readBack();
    };
    const std::vector<GLubyte> faceted = draw(false);
    const std::vector<GLubyte> smooth = draw(true);
    const std::vector<GLubyte> start = draw(false);
    EXPECT_EQ(faceted, start);
    const std::vector<bool> a = covered(faceted), b = covered(smooth);
    size_t inA = 0, onlyFaceted = 0, onlySmooth = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        inA += a[i];
        onlyFaceted += a[i] && !b[i];
        onlySmooth += b[i] && !a[i];
    }
    EXPECT_GT(inA, 20000u);
    // The facets lie inside the round outline (an octagon's corners touch
    // it): the smooth spheres cover them and a thin ring more.
    EXPECT_LT(onlyFaceted, inA / 100) << "of " << inA;
    EXPECT_LT(onlySmooth, inA / 5) << "of " << inA;
    EXPECT_NE(faceted, smooth);
}

// A particle just in front of the eye would need a sprite larger than
// OpenGL draws: it is drawn as a faceted sphere, pixel for pixel.
TEST_F(Impostors, ASphereTooCloseForASpriteIsFaceted)
{
    Particle near;
    near.active = 1;
    near.pos = {0.0, 3.166, 3.484, 1};  // 0.4 in front of the eye, on its axis
    simulation.particles.push_back(&near);
    simulation.mcEnabled = 0;
    simulation.collisionEnabled = 0;
    simulation.particleRadius = 0.1;
    auto draw = [](bool smooth) {
        setCamera();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        FluidLook look;
        look.smoothSpheres = smooth;
        drawFluid(simulation, look);
        return readBack();
    };
    const std::vector<GLubyte> faceted = draw(false);
    size_t covered = 0;
    for (size_t i = 0; i < faceted.size(); i += 4) covered += faceted[i + 2] != 89;
    EXPECT_GT(covered, 100000u) << "the sphere fills much of the view";
    EXPECT_TRUE(faceted == draw(true));
}

}  // namespace
