// The program entry: the one window, its callbacks, the scene set-up, the
// control panel and the Lab window, and GLUT's event loop, which returns
// when the window is closed. The program reads no option of its own; the
// command line is GLUT's.
#include <GL/freeglut.h>

#include <cstdlib>

#include "app/app_context.h"
#include "app/camera.h"
#include "app/export_writer.h"
#include "app/frame.h"
#include "app/lab.h"
#include "app/leftovers.h"
#include "app/recording.h"
#include "app/window_close.h"
#include "platform/data_folders.h"
#include "render/fluid_drawing.h"
#include "render/picture_loading.h"
#include "render/scene_setup.h"
#include "ui/control_panel.h"
#include "ui/glui.h"
#include "ui/lab_window.h"

namespace {

// Closing the window, with its GL context still current: a recording stops
// after the frames already captured, and the display lists and the texture
// go. Safe to run more than once.
void closeWindow()
{
    stopRecording(activeContext());
    releaseFluidDrawing();
    releaseStaticScene();
}

}  // namespace

int main(int argc, char** argv)
{
    removeAllLeftovers();
    // The program's one context, made before the exit handler below so that
    // it outlives it.
    static AppContext context;
    setActiveContext(&context);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);  // RGBA
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(0, 0);
    const int window = glutCreateWindow("Particle-based Viscoelastic Fluid Simulation");
    // Whatever way the program ends, the recording's writer finishes the
    // frames handed to it, and the export writer the exports, before the
    // process goes.
    const auto finishWriting = [] {
        shutDownRecording(activeContext());
        shutDownExportJobs();
    };
    endProgramWhenWindowCloses(closeWindow, finishWriting);
    std::atexit(finishWriting);

    glutDisplayFunc(display);
    // Keyboard, special keys, mouse, motion and reshape go through the panel's
    // master object, which sees them first: the panel and the Lab live inside
    // this window, so it takes the presses, drags and keys that are meant for
    // them and hands the rest on.
    GLUI_Master.set_glutKeyboardFunc(keyboard);
    GLUI_Master.set_glutSpecialFunc(nullptr);
    GLUI_Master.set_glutMouseFunc(mouse);
    GLUI_Master.set_glutMotionFunc(motion);  // no passive motion
    GLUI_Master.set_glutReshapeFunc(reshape);

    // The sky box is found from whatever folder the program is started in.
    setPictureFolders(dataFolders("images", VISCOFLUID_SOURCE_DIR));
    initGraphics(context.simulation);
    PanelActions actions;
    actions.startRecording = [](float rotationSpeed, int32_t frameCount) {
        startRecording(activeContext(), rotationSpeed, frameCount);
    };
    actions.stopRecording = [] { stopRecording(activeContext()); };
    actions.recordingStatus = [] { return recordingStatus(activeContext()); };
    createControlPanel(context.panel, window, context.simulation, actions);
    createLabWindow(context.labWindow, window, context.simulation, context.lab, programLabActions(context));
    glutMainLoop();
    return 0;
}
