// Closing the main window ends the program cleanly, with exit status 0.
//
// A window can be closed two ways. A window manager asks the program to
// close it (WM_DELETE_WINDOW), which GLUT handles itself. Another client can
// also destroy the window outright; GLUT does not notice that, and the next
// buffer swap fails with an X error that by default ends the process with
// status 1 and an error dump. Both ways here run the program's close action
// with the GL context still current, then return from glutMainLoop.
#pragma once

// Call once, right after the main window is created (while it is GLUT's
// current window). `onClose` runs on the drawing thread when the window is
// closed, before the GL context goes; it must be safe to run again.
void endProgramWhenWindowCloses(void (*onClose)());
