// One frame: background, camera, static scene, one simulation step, the
// liquid (and its springs when asked for), the frame capture while
// recording (with the particles' export beside it when asked for), the
// toolkit's windows (the panel and the Lab), and the request for the next
// frame. No timer drives the program: each frame asks for the next.
// While paused, the surface is kept up to date by paused_surface.cpp.
#include "app/frame.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include "app/export.h"
#include "app/globals.h"
#include "app/lab.h"
#include "app/paused_surface.h"
#include "app/recording.h"
#include "render/background.h"
#include "render/fluid_drawing.h"
#include "render/scene_setup.h"
#include "render/spring_drawing.h"
#include "ui/control_panel.h"
#include "ui/glui.h"
#include "ui/lab_window.h"

namespace {

bool panelShowsBackground() { return enableCheckboxValue() != 0 && cubeMappingCheckboxValue() != 0; }

// The recording's capture, and the particles beside the frame while "Export
// with frames" is ticked (not when the capture ended the recording).
void captureWithExport()
{
    countRecordedFrame();
    captureFrame();
    if (recordingActive() && labExportWithFramesValue() != 0) exportRecordedFrameParticles(simulation);
}

bool labShowsSprings() { return labSpringsValue() != 0; }

void drawToolkitWindows()
{
    refreshControlPanel();
    refreshLabWindow();
    GLUI_Master.draw();
}

// The program's own parts of a frame, by name.
FrameParts programFrameParts()
{
    FrameParts parts;
    parts.advanceRecording = advanceRecording;
    parts.backgroundShown = panelShowsBackground;
    parts.afterStep = noteLabFrame;
    parts.springsShown = labShowsSprings;
    parts.recordingActive = recordingActive;
    parts.captureFrame = captureWithExport;
    parts.drawWindows = drawToolkitWindows;
    return parts;
}

const FrameParts PROGRAM_FRAME_PARTS = programFrameParts();

}  // namespace

void display() { drawFrame(PROGRAM_FRAME_PARTS); }

void drawFrame(const FrameParts& parts)
{
    parts.advanceRecording();

    // The panel's checkboxes decide, not the simulation's own flags.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (parts.backgroundShown())
        // The cleared frame with the background quad drawn.
        clearToBackground(static_cast<int>(viewState.windowWidth), static_cast<int>(viewState.windowHeight));
    else
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A world point is turned about x, then about y, then moved 1 down and 5 away.
    glTranslatef(0.0f, -1.0f, -5.0f);
    glRotatef(static_cast<float>(viewState.angleY), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(viewState.angleX), 1.0f, 0.0f, 0.0f);

    glCallList(sceneListBase);
    glCallList(sceneListBase + 1);

    const bool stepped = simulation.paused == 0;
    simulation.step();
    keepSurfaceCurrent(simulation, stepped);
    parts.afterStep(stepped);
    drawFluid(simulation);
    if (parts.springsShown != nullptr && parts.springsShown()) drawSprings(simulation);

    if (parts.recordingActive()) parts.captureFrame();
    parts.drawWindows();

    // The camera transform stays on the modelview matrix: a click between
    // frames reads it to place the particles it pours.
    glutPostRedisplay();
    glutSwapBuffers();
    glFlush();
}
