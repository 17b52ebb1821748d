// Colour by quantity and its legend: the scale runs over the values in the
// scene (from 0 for speed and springs), the ramp's ends are its named
// colours, the surface takes its particles' values, the springs' scale
// follows the strains they have, and a legend shows its ramp in the view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <vector>

#include "render/legend_drawing.h"
#include "render/liquid_colours.h"
#include "render/spring_drawing.h"
#include "tests/render/gl_test_window.h"

namespace {

// Checks the colouring of the liquid and its springs on small scenes built by hand, and the
// legends by drawing them and reading pixels back. A scene owns its particles and springs in
// std::list, whose elements stay put as it grows, so the pointers handed to the simulation and to
// the tests stay valid. The tests pass the simulation to colourLiquid or springStrainScale and
// compare the results with rampColour or with strains worked out by hand. Only the legend test
// needs the window.
struct Scene {
    Simulation sim;
    std::list<Particle> records;
    std::list<Spring> springs;
    // The velocity lies along y alone, so the particle's speed is the magnitude of the value
    // given.
    Particle* add(double x, double speed, double density)
    {
        records.push_back(Particle{});
        Particle& p = records.back();
        p.pos = {x, 0, 0, 1};
        p.vel = {0, speed, 0, 0};
        p.density = density;
        p.active = 1;
        sim.particles.push_back(&p);
        return &p;
    }
    // One spring object is entered in three lists, the simulation's and those of both ends, so
    // each link raises the spring count of both particles by one.
    void link(Particle* a, Particle* b, double restLength)
    {
        springs.push_back(Spring{a, b, restLength});
        sim.springs.push_back(&springs.back());
        a->springs.push_back(&springs.back());
        b->springs.push_back(&springs.back());
    }
    ~Scene()
    {
        // Declared first, sim is destroyed last, after the records and springs it points to;
        // emptying its lists here leaves it no dangling pointers by then.
        sim.particles.clear();
        sim.springs.clear();
    }
};

bool sameColour(const float* rgb, ColourRgb c)
{
    return std::fabs(rgb[0] - c.r) < 1e-6f && std::fabs(rgb[1] - c.g) < 1e-6f && std::fabs(rgb[2] - c.b) < 1e-6f;
}

TEST(LiquidColours, RunFromTheSmallestToTheLargestValueInTheScene)
{
    Scene scene;
    // The density row expects density over rho0: 5, 15 and 10 become 0.5, 1.5 and 1.0, so the
    // third lies halfway up the scale.
    scene.sim.rho0 = 10.0;
    Particle* a = scene.add(0.0, 0.0, 5.0);
    Particle* b = scene.add(1.0, 2.0, 15.0);
    Particle* c = scene.add(2.0, 1.0, 10.0);
    // The two links give a two springs and b and c one each; on a scale from 0 to 2 that is 1.0,
    // 0.5 and 0.5.
    scene.link(a, b, 1.0);
    scene.link(a, c, 2.0);

    LiquidColours colours;
    const struct {
        ParticleQuantity quantity;
        double low, high;
        double t[3];  // where each particle lies on the ramp
    } cases[] = {
        {ParticleQuantity::Speed, 0.0, 2.0, {0.0, 1.0, 0.5}},
        {ParticleQuantity::Density, 0.5, 1.5, {0.0, 1.0, 0.5}},
        {ParticleQuantity::SpringCount, 0.0, 2.0, {1.0, 0.5, 0.5}},
    };
    // The same LiquidColours serves every case, so the size check of 9, three particles by three
    // channels, also shows that a call replaces the earlier colours instead of adding to them.
    for (const auto& k : cases) {
        colourLiquid(scene.sim, k.quantity, false, colours);
        EXPECT_EQ(colours.name, quantityLegendName(k.quantity));
        EXPECT_DOUBLE_EQ(colours.low, k.low);
        EXPECT_DOUBLE_EQ(colours.high, k.high);
        ASSERT_EQ(colours.particles.size(), 9u);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameColour(&colours.particles[3 * i], rampColour(k.t[i]))) << i;
        EXPECT_TRUE(colours.vertices.empty());
    }

    // All alike: a ramp of its own width, so a still liquid keeps one colour.
    b->vel = c->vel = a->vel;
    // Every speed is now 0, so the scale has no width of its own; the expected 0.1 avoids a
    // division by zero and puts each particle at 0.
    colourLiquid(scene.sim, ParticleQuantity::Speed, false, colours);
    EXPECT_DOUBLE_EQ(colours.high, 0.1);
    EXPECT_TRUE(sameColour(&colours.particles[3], rampColour(0.0)));
}

TEST(LiquidColours, TheRampGoesFromDeepBlueToRedAndNeverShowsThePlainBlue)
{
    const ColourRgb low = rampColour(0.0), high = rampColour(1.0);
    EXPECT_GT(low.b, low.r + 0.3f);
    EXPECT_GT(high.r, high.b + 0.5f);
    const auto same = [](ColourRgb a, ColourRgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(rampColour(-3.0), low));
    // Ordered comparisons with NaN are false, so a clamp can let it through; it has to give the
    // low end.
    EXPECT_TRUE(same(rampColour(NAN), low));
    EXPECT_TRUE(same(rampColour(7.0), high));
    for (double t = 0.0; t <= 1.0; t += 0.05) {
        const ColourRgb c = rampColour(t);
        // The channel differences from the plain blue are summed: (0.2, 0.3, 0.95) would be only
        // 0.25 away and fail.
        EXPECT_GT(std::fabs(c.r - 0.1f) + std::fabs(c.g - 0.2f) + std::fabs(c.b - 1.0f), 0.3f) << t;
    }
}

TEST(LiquidColours, TheSurfaceTakesTheValuesOfTheParticlesRoundIt)
{
    Scene scene;
    // The expected colours take h as a particle's reach. The first vertex is 0.2 from the still
    // particle and 1.2 from the fast one, the second 0.3 from the fast one and 1.3 from the still
    // one. The third is 0.5 from both, so it gets their mean speed, 1 on a scale of 0 to 2.
    scene.sim.h = 0.8;
    scene.add(0.0, 0.0, 0.0);
    scene.add(1.0, 2.0, 0.0);
    SurfaceTriangle t;
    t.vertices[0].pos = {-0.2, 0, 0, 1};  // near the still one only
    t.vertices[1].pos = {1.3, 0, 0, 1};   // near the fast one only
    t.vertices[2].pos = {0.5, 0, 0, 1};   // halfway: both alike
    scene.sim.triangles = {t};
    LiquidColours colours;
    colourLiquid(scene.sim, ParticleQuantity::Speed, true, colours);
    ASSERT_EQ(colours.vertices.size(), 9u);
    EXPECT_TRUE(sameColour(&colours.vertices[0], rampColour(0.0)));
    EXPECT_TRUE(sameColour(&colours.vertices[3], rampColour(1.0)));
    EXPECT_TRUE(sameColour(&colours.vertices[6], rampColour(0.5)));
}

TEST(SpringStrainScale, IsTheStrainMostSpringsStayWithin)
{
    Scene scene;
    scene.sim.gamma = 0.1;
    EXPECT_EQ(springStrainScale(scene.sim), 0.1) << "no springs: gamma";
    Particle* a = scene.add(0.0, 0, 0);
    Particle* b = scene.add(1.0, 0, 0);
    // The ends are 1 apart and strain is (length - rest) / rest, so a rest length of 1 / 1.001
    // gives 0.001.
    for (int i = 0; i < 19; ++i) scene.link(a, b, 1.0 / (1.0 + 0.001 * (i + 1)));  // strains 0.001 .. 0.019
    scene.link(a, b, 0.5);                                                         // one far out: strain 1
    // 19 of the 20 springs lie within 0.019, and the single strain of 1 must not stretch the
    // scale.
    EXPECT_NEAR(springStrainScale(scene.sim), 0.019, 1e-9);
    // Only the simulation's list is emptied; the particles keep their old springs, which must not
    // count.
    scene.sim.springs.clear();
    scene.link(a, b, 1.0);  // at rest
    EXPECT_EQ(springStrainScale(scene.sim), 0.1);
    // With neither strain nor gamma to go by, the scale falls back to 1, so it stays above zero.
    scene.sim.gamma = 0.0;
    EXPECT_EQ(springStrainScale(scene.sim), 1.0);

    float rgb[3];
    strainColour(-1.0, rgb);
    EXPECT_EQ(rgb[2], 1.0f);
    EXPECT_EQ(rgb[0], 0.0f);
    strainColour(0.0, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0f);
    strainColour(4.0, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[2], 0.0f);
}

TEST(Legend, ShowsItsRampInItsBoxAndNothingOutside)
{
    openTestWindow();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<Legend> legends = {{Legend::QUANTITY, "Speed", 0.0, 0.25}, {Legend::STRAIN, "Strain", -0.1, 0.1}};
    drawLegends(legends, 1024, 768);
    const auto barPixel = [](int index, double t) {
        const LegendBox box = legendBox(index, 768);
        // At t = 1 this is the last column inside the box, x + w - 1.
        const int x = box.x + static_cast<int>(t * (box.w - 1));
        const int y = box.y + LEGEND_BAR_TOP + LEGEND_BAR_HEIGHT / 2;
        // legendBox counts y from the top and backPixel from the bottom, hence the flip.
        return backPixel(x, 767 - y);
    };
    const auto expected = [](ColourRgb c) {
        return Rgb{static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                   static_cast<int>(std::lround(c.b * 255))};
    };
    // The bar's ends are expected half a step in: of 64 steps, the first has its middle at 0.5 /
    // 64 and the last at 63.5 / 64.
    EXPECT_TRUE(near(barPixel(0, 0.0), expected(rampColour(0.5 / 64)), 3)) << toString(barPixel(0, 0.0));
    EXPECT_TRUE(near(barPixel(0, 1.0), expected(rampColour(63.5 / 64)), 3)) << toString(barPixel(0, 1.0));
    EXPECT_TRUE(near(barPixel(1, 0.0), Rgb{8, 8, 255}, 6)) << toString(barPixel(1, 0.0));
    EXPECT_TRUE(near(barPixel(1, 1.0), Rgb{255, 8, 8}, 6)) << toString(barPixel(1, 1.0));
    // The second lies above the first, both in the view's lower left.
    EXPECT_LT(legendBox(1, 768).y + legendBox(1, 768).h, legendBox(0, 768).y);
    // Clearing to 0.5 gives 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
    EXPECT_TRUE(near(backPixel(LEGEND_X + LEGEND_WIDTH + 20, 10), Rgb{128, 128, 128}, 1));
    EXPECT_TRUE(near(backPixel(LEGEND_X - 20, 10), Rgb{128, 128, 128}, 1));
    EXPECT_EQ(legendNumber(0.25), "0.25");
    EXPECT_EQ(legendNumber(-0.0312345), "-0.0312");
}

}  // namespace
