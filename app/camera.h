// The window callbacks around the 3-D view: its size, the mouse (pouring
// and turning the camera) and the keyboard (no function).
#pragma once

// Viewport, perspective and the drag scales for a window of this size.
void reshape(int width, int height);

// Left press pours particles at the pointer; right press starts turning the
// view; any release ends the turn; the wheel zooms.
void mouse(int button, int state, int x, int y);

// While a right-button drag is under way: turns the camera.
void motion(int x, int y);

struct ViewState;

// The wheel in the 3-D view: one turn up (`turns` > 0) brings the eye nearer
// by VIEW_ZOOM_STEP of its distance, one down takes it away as far, within
// VIEW_NEAREST and VIEW_FARTHEST.
void zoomView(ViewState& view, int turns);

// "Reset view": the angles and the distance of the start.
void resetView(ViewState& view);

// Keys have no function in the 3-D view.
void keyboard(unsigned char key, int x, int y);
