// The legends: a bar of 64 bands of colour, framed, with GLUT's 12-pixel
// Helvetica for the name and the two numbers, on a dark backing so they read
// over the sky box as over the grey.
#include "render/legend_drawing.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <cstdio>

#include "render/liquid_colours.h"
#include "render/spring_drawing.h"

// Stacks upwards by subtracting whole legend-plus-gap steps from the bottom edge. In a window 600
// high, legend 0 ends at 588 and its top is y = 542; legend 1 ends at 534 and starts at 488.
// Nothing is clamped, so in a low window the upper legends run off the top with negative y.
LegendBox legendBox(int index, int windowHeight)
{
    const int bottom = windowHeight - LEGEND_MARGIN - index * (LEGEND_HEIGHT + LEGEND_GAP);
    return {LEGEND_X, bottom - LEGEND_HEIGHT, LEGEND_WIDTH, LEGEND_HEIGHT};
}

// Three significant digits keep the text short whatever the scale: 0.03125 gives "0.0312" and
// 1234.5 gives "1.23e+03", well within the buffer.
std::string legendNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

namespace {

const int BANDS = 64;
void* const FONT = GLUT_BITMAP_HELVETICA_12;

int textWidth(const std::string& text)
{
    int w = 0;
    // Read as unsigned, so that a byte above 127 does not become a negative character code.
    for (unsigned char c : text) w += glutBitmapWidth(FONT, c);
    return w;
}

// The raster position takes the current colour when it is set, so glColor must come before this
// call. A start outside the view volume makes the position invalid, and the whole text is then
// dropped.
void writeAt(int x, int baseline, const std::string& text)
{
    glRasterPos2i(x, baseline);
    for (unsigned char c : text) glutBitmapCharacter(FONT, c);
}

void drawOne(const Legend& legend, const LegendBox& box)
{
    glColor4f(0.1f, 0.1f, 0.1f, 1.0f);  // the backing
    glRecti(box.x - 6, box.y - 2, box.x + box.w + 6, box.y + box.h + 2);

    const int barTop = box.y + LEGEND_BAR_TOP, barBottom = barTop + LEGEND_BAR_HEIGHT;
    glBegin(GL_QUADS);
    for (int i = 0; i < BANDS; ++i) {
        // The middle of the band, so t runs from 0.0078 to 0.9922; for strain that is stretched to
        // -0.984 to 0.984, with zero at the middle of the bar.
        const double t = (i + 0.5) / BANDS;
        float rgb[3];
        if (legend.ramp == Legend::STRAIN) {
            strainColour(2.0 * t - 1.0, rgb);
        } else {
            const ColourRgb c = rampColour(t);
            rgb[0] = c.r;
            rgb[1] = c.g;
            rgb[2] = c.b;
        }
        glColor4f(rgb[0], rgb[1], rgb[2], 1.0f);
        // Multiplying before dividing spreads the rounding: 200 pixels over 64 bands give widths
        // of 3 or 4, each band starts where the last one ended, and the final edge is exactly
        // box.x + box.w.
        const int x0 = box.x + box.w * i / BANDS, x1 = box.x + box.w * (i + 1) / BANDS;
        glVertex2i(x0, barTop);
        glVertex2i(x1, barTop);
        glVertex2i(x1, barBottom);
        glVertex2i(x0, barBottom);
    }
    glEnd();

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    writeAt(box.x, box.y + 12, legend.name);
    const std::string low = legendNumber(legend.low), high = legendNumber(legend.high);
    writeAt(box.x, box.y + box.h - 3, low);
    writeAt(box.x + box.w - textWidth(high), box.y + box.h - 3, high);
}

}  // namespace

void drawLegends(const std::vector<Legend>& legends, int windowWidth, int windowHeight)
{
    if (legends.empty() || windowWidth <= 0 || windowHeight <= 0) return;
    // The lighting bit keeps the material, which the colours would change
    // through colour material.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_BLEND);
    // The projection below turns y downwards, which reverses the winding of the quads; with
    // culling on they could vanish.
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (size_t i = 0; i < legends.size(); ++i) drawOne(legends[i], legendBox(static_cast<int>(i), windowHeight));
    // The attribute stack holds the matrix mode but not the matrices, so each is popped by hand
    // under its own mode.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
