// The control panel docked at the right edge of the main window: every
// simulation constant as a spinner or checkbox, and the recording controls.
#pragma once

// Builds the panel once, for the main window with this GLUT identifier.
void createControlPanel(int mainWindow);

// Called with a control's id after the user changed that control.
void controlCallback(int id);

// The frame's reading of the "Enable" (surface) and "Cube Mapping" checkboxes.
int enableCheckboxValue();
int cubeMappingCheckboxValue();

// Draws the panel over the finished frame: after the frame capture, before
// the buffer swap, so that recorded pictures never show it.
void drawControlPanel();
