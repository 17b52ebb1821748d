// The window callbacks around the 3-D view: its size, the mouse (pouring
// and turning the camera) and the keyboard (no function).
#pragma once

// Viewport, perspective and the drag scales for a window of this size.
void reshape(int width, int height);

// Left press pours particles at the pointer; right press starts turning the
// view; any release ends the turn.
void mouse(int button, int state, int x, int y);

// While a right-button drag is under way: turns the camera.
void motion(int x, int y);

// Keys have no function in the 3-D view.
void keyboard(unsigned char key, int x, int y);
