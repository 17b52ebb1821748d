// The Lab's own settings: what its checkboxes and choices decide that is not
// a constant of the simulation (those, the floor among them, live in the
// Simulation and its parameter table). The program's context owns the one
// record; the Lab writes it when the user changes a control and shows it in
// every frame, and the frame and the drawing read it. A new setting is a
// field here and a row in the Lab (ui/lab_window.cpp).
#pragma once

// What "Colour" offers: the plain look, or a ramp over a quantity.
enum LabColour { COLOUR_PLAIN = 0, COLOUR_SPEED, COLOUR_DENSITY, COLOUR_SPRINGS };

struct LabSettings {
    bool springsShown = false;      // "Springs": the springs drawn over the liquid
    bool exportWithFrames = false;  // "Export with frames": particles written beside recorded frames
    int stepsPerSecond = 0;         // "Speed": 0 for "Full" (a step every frame), else 1, 5 or 30
    bool smoothSpheres = false;     // "Smooth spheres": particles drawn as impostors; ticked for pools above 256
    int scene = 0;                  // "Scene": the SceneKind "Start" starts
    int plotQuantity = 0;           // "Plot": what the plot shows, a SeriesQuantity (sim/series.h)
    bool plotLog = false;           // "Log": the plot on a logarithmic scale
    int colourBy = COLOUR_PLAIN;    // "Colour": what the liquid is coloured by
};
