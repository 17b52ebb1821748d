// The program's one context: the object that owns everything the program
// keeps between frames: the simulation, the view (window size, camera
// angles, the drag), the recording, the pacing of the steps, the export's count, the Lab's settings
// and measurements, the surface kept current while paused, the panel's
// and the Lab's controls, and the thread the frame's step runs on. main()
// makes it and hands it to setActiveContext;
// the window's callbacks, which GLUT calls without an argument, reach it
// through that one pointer, and hand it (or the part they need) down to
// everything else by reference.
//
// Each setting has one place here: the simulation's constants (the floor
// among them) in `simulation`, read by the frame, the drawing and the
// exports; the Lab's own in `lab`. The controls write them and show them.
#pragma once

#include <cstdint>

#include "app/lab.h"
#include "app/paused_surface.h"
#include "app/recording.h"
#include "render/fluid_drawing.h"
#include "render/liquid_colours.h"
#include "app/step_pacing.h"
#include "app/step_thread.h"
#include "sim/scenes.h"
#include "sim/simulation.h"
#include "ui/control_panel.h"
#include "ui/lab_settings.h"
#include "ui/lab_window.h"

// How far in front of the eye the world origin lies (the point the view
// turns round) at start, and how near and how far the wheel may take it:
// near enough for a drop to fill the view, far enough for the whole box of
// |x|, |y|, |z| <= 5 to fit in it.
constexpr double VIEW_DISTANCE = 5.0;
constexpr double VIEW_NEAREST = 1.0;
constexpr double VIEW_FARTHEST = 30.0;
// One turn of the wheel moves the eye by this share of its distance.
constexpr double VIEW_ZOOM_STEP = 0.1;

struct ViewState {
    uint32_t windowWidth = 0;  // from the last reshape
    uint32_t windowHeight = 0;
    double angleY = 0.0;            // degrees about the vertical axis
    double angleX = 0.0;            // degrees about the x axis
    double degreesPerPixelX = 0.0;  // 180 / windowWidth
    double degreesPerPixelY = 0.0;  // 180 / windowHeight
    double lastMouseX = 0.0;        // last position seen during a drag, window pixels
    double lastMouseY = 0.0;
    int32_t dragging = 0;  // 1 while a right-button drag is under way
    double distance = VIEW_DISTANCE;  // the world origin's depth in front of the eye: the wheel's zoom
};

struct AppContext {
    Simulation simulation;
    ViewState view;
    LabSettings lab;
    StreamSource stream;  // the "Stream" scene's source, while it pours
    Recording recording;
    StepPacing pacing;
    uint32_t exportClicks = 0;  // the NNNNN of this run's last "Export" (0 before the first)
    LabMeasurements measurements;
    ShownSurface shownSurface;
    ControlPanel panel;
    LabWindow labWindow;
    LiquidColours colours;  // the liquid's colours of the last frame, when coloured by a quantity
    FluidPicture picture;   // the liquid the frame draws (app/frame.cpp)
    bool frameWaiting = false;  // a frame is drawn and waits for its swap (app/frame.cpp)
    // Runs the frame's step while the frame draws; last, so that it ends
    // first, before anything a step could use.
    StepThread stepThread;
};

// The context the window's callbacks work on (null: none yet).
void setActiveContext(AppContext* context);
AppContext& activeContext();
