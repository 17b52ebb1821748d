// The main window's OpenGL state, set once at start-up, and the static scene
// drawn in every frame: the floor grid, the coordinate axes and the
// background picture behind everything.
#pragma once

#include <GL/gl.h>

#include "sim/simulation.h"

// First of two consecutive display lists: the floor grid, then the axes.
extern GLuint sceneListBase;

// The 2-D texture of the background picture; 0 when the picture could not be
// loaded, and then no background is drawn.
extern GLuint backgroundTexture;

// Light, material and drawing state; the simulation's particle pool, the
// cube map and the static scene. Needs the main window's context current.
void initGraphics(Simulation& simulation);

// Compiles the two display lists and loads the background picture, after
// deleting those of an earlier build.
void buildStaticScene();

// Deletes the two display lists and the background texture and sets both
// names back to 0. Needs the context they were made in to be current; the
// program calls it when its window closes, a test when it is done drawing.
void releaseStaticScene();

// The background quad in eye coordinates, behind the scene; call it with the
// modelview matrix at the identity, before the camera transform.
void drawBackgroundQuad();
