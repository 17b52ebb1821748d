// The springs as strain-coloured lines.
//
// Colour rule: the strain (r - L) / L of a spring of rest length L whose
// particles are r apart is divided by a scale and clamped to
// [-1, 1]. That share t blends white toward blue when the spring is
// compressed (t < 0: r, g = 1 + t, b = 1) and toward red when it is stretched
// (t > 0: r = 1, g, b = 1 - t). A fully blue or red spring is strained by
// the scale or more. The scale is gamma, as far as a spring goes before its
// rest length gives way, or the strain most springs stay within now
// (springStrainScale), which shows a liquid at rest in shades rather than
// in full colour. With a scale of 0 or less any strain shows in full colour;
// a rest length of 0 or less counts as stretched when the particles are apart.
//
// The lines are drawn on top, without the depth test: every spring lies
// inside the liquid, between the centres of two particles, so with the depth
// test the surface would hide all of them and the spheres most of each one.
// Lighting is off (a line has no normal to light it by) and so is texturing;
// line smoothing and blending stay as the scene has them.
#include "render/spring_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct SpringColour {
    float r, g, b;
};

SpringColour shareColour(double t)
{
    if (std::isnan(t)) t = 0.0;
    t = std::clamp(t, -1.0, 1.0);
    const float fade = static_cast<float>(1.0 - std::fabs(t));
    return t < 0.0 ? SpringColour{fade, fade, 1.0f} : SpringColour{1.0f, fade, fade};
}

SpringColour springColour(double length, double restLength, double gamma)
{
    double t = 0.0;
    if (restLength > 0.0) {
        const double strain = (length - restLength) / restLength;
        t = gamma > 0.0 ? strain / gamma : (strain > 0.0 ? 1.0 : (strain < 0.0 ? -1.0 : 0.0));
    } else if (length > 0.0) {
        t = 1.0;
    }
    return shareColour(t);
}

}  // namespace

void strainColour(double share, float rgb[3])
{
    const SpringColour c = shareColour(share);
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

double springStrainScale(const Simulation& simulation)
{
    static std::vector<double> strains;  // reused from frame to frame
    strains.clear();
    for (const Spring* s : simulation.springs) {
        if (!(s->restLength > 0.0)) continue;
        const double strain = std::fabs(length(s->b->pos - s->a->pos) - s->restLength) / s->restLength;
        if (std::isfinite(strain)) strains.push_back(strain);
    }
    double scale = 0.0;
    if (!strains.empty()) {
        const size_t at = (strains.size() * 95 + 99) / 100 - 1;  // 95 in a hundred at or below it
        std::nth_element(strains.begin(), strains.begin() + static_cast<std::ptrdiff_t>(at), strains.end());
        scale = strains[at];
    }
    if (scale > 0.0) return scale;
    return simulation.gamma > 0.0 ? simulation.gamma : 1.0;
}

void drawSprings(const Simulation& simulation) { drawSprings(simulation, simulation.gamma); }

void drawSprings(const Simulation& simulation, double strainScale)
{
    if (simulation.springs.empty()) return;
    // With colour material on, each line's colour would also become the
    // material's diffuse colour; the lighting bit keeps the material.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_LINES);
    for (const Spring* s : simulation.springs) {
        const Vec4& a = s->a->pos;
        const Vec4& b = s->b->pos;
        const SpringColour c = springColour(length(b - a), s->restLength, strainScale);
        glColor3f(c.r, c.g, c.b);
        glVertex3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
        glVertex3f(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z));
    }
    glEnd();
    glPopAttrib();
}
