// One frame: the stream's next burst while a "Stream" scene pours and the
// simulation's step when this frame has one (every frame at "Full" speed,
// unless paused), on the step's own thread while the frame draws the
// liquid as the step found it, the last frame put on the screen,
// background, camera, static scene, the liquid (as smooth
// spheres when asked for, coloured by a quantity when asked for, with the
// legends of its colours; the tank's outline while it is on; its springs
// when asked for), the frame capture while
// recording (with the particles' export beside it when asked for), the
// toolkit's windows (the panel and the Lab), and the request for the next
// frame. No timer drives the program: each frame asks for the next.
// While paused, the surface is kept up to date by paused_surface.cpp.
#include "app/frame.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include "app/app_context.h"
#include "app/export.h"
#include "app/lab.h"
#include "app/paused_surface.h"
#include "app/recording.h"
#include "app/step_pacing.h"
#include "app/window_close.h"
#include "render/background.h"
#include "render/fluid_drawing.h"
#include "render/legend_drawing.h"
#include "render/liquid_colours.h"
#include "render/scene_setup.h"
#include "render/spring_drawing.h"
#include "render/tank_outline.h"
#include "ui/glui.h"
#include "ui/notices.h"

namespace {

// The quantity "Colour" asks for, or null for the plain look.
const ParticleQuantity* colouredBy(int choice)
{
    static const ParticleQuantity speed = ParticleQuantity::Speed, density = ParticleQuantity::Density,
                                  springs = ParticleQuantity::SpringCount;
    switch (choice) {
    case COLOUR_SPEED: return &speed;
    case COLOUR_DENSITY: return &density;
    case COLOUR_SPRINGS: return &springs;
    default: return nullptr;
    }
}

}  // namespace

FrameParts programFrameParts(AppContext& app)
{
    AppContext* const a = &app;
    FrameParts parts;
    parts.advanceRecording = [a] { advanceRecording(*a); };
    parts.backgroundShown = [a] { return a->simulation.mcEnabled != 0 && a->simulation.cubeMapping != 0; };
    parts.afterStep = [a](bool stepped) { noteLabFrame(a->measurements, a->simulation, stepped); };
    parts.springsShown = [a] { return a->lab.springsShown; };
    parts.recordingActive = [a] { return recordingActive(*a); };
    // The capture, and the particles beside the frame, with the same frame
    // number, while "Export with frames" is ticked (not when the capture
    // ended the recording). A window destroyed since the frame began has
    // no pixels left to read.
    parts.captureFrame = [a] {
        if (mainWindowGone()) return;
        captureFrame(*a);
        Recording& r = a->recording;
        if (recordingActive(*a) && a->lab.exportWithFrames && !r.particlesFailed)
            r.particlesFailed = !exportRecordedFrameParticles(a->simulation, r.frameCounter);
    };
    parts.drawWindows = [a] {
        refreshControlPanel(a->panel);
        refreshLabWindow(a->labWindow);
        refreshNotices(static_cast<int>(a->view.windowWidth));
        GLUI_Master.draw();
    };
    return parts;
}

// Nothing is drawn into a window that has been destroyed: the program ends.
void display()
{
    if (mainWindowGone()) return;
    AppContext& app = activeContext();
    drawFrame(app, programFrameParts(app));
}

void drawFrame(AppContext& app, const FrameParts& parts)
{
    Simulation& simulation = app.simulation;
    const ViewState& viewState = app.view;
    parts.advanceRecording();

    const bool stepped =
        stepThisFrame(app.pacing, app.lab.stepsPerSecond, simulation.paused != 0, glutGet(GLUT_ELAPSED_TIME));
    const bool springsShown = parts.springsShown && parts.springsShown();
    // The step runs on its own thread while this frame draws the liquid the
    // step starts from, from a picture of it (at thousands of particles the
    // step and the drawing take about as long as each other). A frame that
    // is recorded, or that draws the springs, which are read from the
    // simulation itself, runs its step first and draws what the step left;
    // so does a small scene, whose step is shorter than handing it over.
    const bool alongside = stepped && simulation.particles.size() >= STEP_ALONGSIDE_FROM &&
                           !parts.recordingActive() && !springsShown;
    // A step asked for with "Step" runs although the liquid is paused.
    const uint8_t paused = simulation.paused;
    if (stepped) {
        simulation.paused = 0;
        advanceStream(simulation, app.stream);
    }
    if (stepped && !alongside) {
        simulation.step();
        simulation.paused = paused;
    }
    const auto afterStep = [&] {
        keepSurfaceCurrent(app.shownSurface, simulation, stepped);
        parts.afterStep(stepped);
    };
    if (!alongside) afterStep();

    // What is drawn of the liquid, its colours and the legends, taken before
    // the step starts when it runs alongside.
    const bool background = parts.backgroundShown();
    const bool tank = simulation.tankEnabled != 0;
    const double tankHalfWidth = simulation.tankHalfWidth();
    FluidLook look;
    look.smoothSpheres = app.lab.smoothSpheres;
    std::vector<Legend> legends;
    const ParticleQuantity* colourBy = colouredBy(app.lab.colourBy);
    if (colourBy) {
        colourLiquid(simulation, *colourBy, simulation.mcEnabled != 0, app.colours);
        look.particleColours = &app.colours.particles;
        look.vertexColours = &app.colours.vertices;
        legends.push_back({Legend::QUANTITY, app.colours.name, app.colours.low, app.colours.high});
    }
    takeFluidPicture(simulation, alongside, app.picture);
    if (alongside) app.stepThread.start([&simulation] { simulation.step(); });

    // Mesa's renderer still draws the last frame on threads of its own; it
    // goes to the screen once this frame's step is under way (the swap
    // waits for what is left of the drawing).
    if (app.frameWaiting) {
        app.frameWaiting = false;
        glutSwapBuffers();
    }

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (background)
        // The cleared frame with the background quad drawn.
        clearToBackground(static_cast<int>(viewState.windowWidth), static_cast<int>(viewState.windowHeight));
    else
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A world point is turned about x, then about y, then moved 1 down and
    // 5 away (or as far as the wheel has taken the eye).
    glTranslatef(0.0f, -1.0f, -static_cast<float>(viewState.distance));
    glRotatef(static_cast<float>(viewState.angleY), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(viewState.angleX), 1.0f, 0.0f, 0.0f);

    glCallList(sceneListBase);
    glCallList(sceneListBase + 1);

    drawFluid(app.picture, look);
    if (tank) drawTankOutline(tankHalfWidth);
    if (springsShown) {
        const double scale = springStrainScale(simulation);
        drawSprings(simulation, scale);
        legends.push_back({Legend::STRAIN, "Spring strain", -scale, scale});
    }
    // In the view, so a recorded frame says what its colours mean.
    drawLegends(legends, static_cast<int>(viewState.windowWidth), static_cast<int>(viewState.windowHeight));

    // The panel and the Lab read and change the simulation: the step has
    // ended before them.
    if (alongside) {
        app.stepThread.finish();
        simulation.paused = paused;
        afterStep();
    }
    if (parts.recordingActive()) parts.captureFrame();
    parts.drawWindows();

    // A window destroyed during the frame gets no swap: the program ends.
    if (mainWindowGone()) return;
    // The camera transform stays on the modelview matrix: a click between
    // frames reads it to place the particles it pours. The frame goes to the
    // renderer's threads now and to the screen at the next frame's swap.
    glutPostRedisplay();
    glFlush();
    app.frameWaiting = true;
}
