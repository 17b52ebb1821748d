// The camera and the mouse in the 3-D view.
//
// A drag with the right button turns the view by 180 degrees per window
// width (horizontally) or height (vertically); the wheel moves the eye
// along its line of sight; a left press pours a burst of particles under
// the pointer, on the plane that holds the world origin and faces the
// camera, placed with the camera transform that the last frame left on the
// modelview matrix.
#include "app/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/app_context.h"
#include "core/report.h"

namespace {

// The projection: a 45-degree field of view from bottom to top, and the
// depth of the plane the pour lands on (the world origin's, 5 in front of
// the eye).
const double FIELD_OF_VIEW_DEGREES = 45.0;
const double POUR_DEPTH = 5.0;

}  // namespace

void reshape(int width, int height)
{
    ViewState& viewState = activeContext().view;
    glViewport(0, 0, width, height);
    // A window without area (minimised) would make the aspect ratio and the
    // drag scales divide by zero: the last projection, size and scales stay.
    if (width > 0 && height > 0) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(FIELD_OF_VIEW_DEGREES, static_cast<double>(width) / height, 0.1, 100.0);
        viewState.windowWidth = static_cast<uint32_t>(width);
        viewState.windowHeight = static_cast<uint32_t>(height);
        viewState.degreesPerPixelX = 180.0 / width;
        viewState.degreesPerPixelY = 180.0 / height;
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

namespace {

// A click that pours fewer particles than "Rate" says so: the pool is
// empty (every particle is in the scene), or "Rate" asks for none.
void sayWhatWasNotPoured(const Simulation& simulation, size_t waiting)
{
    const size_t poured = waiting - simulation.pool.size();
    const long long asked = static_cast<long long>(simulation.rate);
    if (asked <= 0) {
        report("\"Rate\" " + std::to_string(asked), "nothing poured; a click pours \"Rate\" particles");
        return;
    }
    if (poured >= static_cast<size_t>(asked)) return;
    const std::string all = "All " + std::to_string(simulation.particles.size()) + " particles are in the scene";
    if (poured == 0)
        report(all, "nothing poured");
    else
        report(all, "only " + std::to_string(poured) + " of " + std::to_string(asked) + " poured");
}

// Pours under the pointer. (nx, ny) is the pointer across the window, x to
// the right and y upward, both -0.5 to 0.5; at the origin's depth d (the
// view's distance) the view is 2 * d * tan(22.5 degrees) high and width /
// height times that wide, so that is where the pointer lies in eye
// coordinates. The simulation pours at the eye depth 5: the matrix it is
// handed is the camera's moved 5 - d along the line of sight, so that its
// depth 5 is the origin's depth d in the camera's own (at the start
// distance, the camera's matrix itself, to the bit).
void pourAt(AppContext& app, int x, int y)
{
    const ViewState& viewState = app.view;
    const uint32_t width = viewState.windowWidth;
    const uint32_t height = viewState.windowHeight;
    if (width == 0 || height == 0) return;  // no size known yet
    const double nx = x / static_cast<double>(width) - 0.5;
    const uint32_t fromBottom = height - static_cast<uint32_t>(y);
    const double ny = fromBottom / static_cast<double>(height) - 0.5;
    const double depth = viewState.distance;
    const double viewHeight = 2.0 * depth * std::tan(FIELD_OF_VIEW_DEGREES / 2.0 * M_PI / 180.0);
    const double viewWidth = viewHeight * (static_cast<double>(width) / height);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Row z of the matrix gains (depth - 5) times row w: a move along z in eye space.
    if (depth != POUR_DEPTH)
        for (int c = 0; c < 4; ++c)
            modelview[4 * c + 2] = static_cast<float>(modelview[4 * c + 2] + (depth - POUR_DEPTH) * modelview[4 * c + 3]);
    Simulation& simulation = app.simulation;
    const size_t waiting = simulation.pool.size();
    simulation.emitParticles(modelview, viewWidth * nx, viewHeight * ny);
    sayWhatWasNotPoured(simulation, waiting);
}

}  // namespace

void mouse(int button, int state, int x, int y)
{
    AppContext& app = activeContext();
    ViewState& viewState = app.view;
    // freeglut reports the wheel as buttons 3 (up) and 4 (down); they never end a drag.
    if (button == 3 || button == 4) {
        if (state == GLUT_DOWN) zoomView(viewState, button == 3 ? 1 : -1);
        return;
    }
    if (state == GLUT_UP) {
        viewState.dragging = 0;
        return;
    }
    if (state != GLUT_DOWN) return;
    if (button == GLUT_LEFT_BUTTON) {
        pourAt(app, x, y);
    } else if (button == GLUT_RIGHT_BUTTON) {
        viewState.dragging = 1;
        viewState.lastMouseX = x;
        viewState.lastMouseY = y;
    }
}

void motion(int x, int y)
{
    ViewState& viewState = activeContext().view;
    if (viewState.dragging != 1) return;
    viewState.angleX += (y - viewState.lastMouseY) * viewState.degreesPerPixelY;
    viewState.angleY += (x - viewState.lastMouseX) * viewState.degreesPerPixelX;
    viewState.lastMouseX = x;
    viewState.lastMouseY = y;
}

void zoomView(ViewState& view, int turns)
{
    double d = view.distance;
    for (int i = 0; i < turns; ++i) d *= 1.0 - VIEW_ZOOM_STEP;
    for (int i = 0; i > turns; --i) d /= 1.0 - VIEW_ZOOM_STEP;
    view.distance = std::min(std::max(d, VIEW_NEAREST), VIEW_FARTHEST);
}

void resetView(ViewState& view)
{
    view.angleX = 0.0;
    view.angleY = 0.0;
    view.distance = VIEW_DISTANCE;
}

void keyboard(unsigned char, int, int) {}
