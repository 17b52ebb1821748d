// Closing the main window ends the program cleanly, with exit status 0.
//
// A window can be closed two ways. A window manager asks the program to
// close it (WM_DELETE_WINDOW), which GLUT handles itself. Another client can
// also destroy the window outright; GLUT does not notice that, and the next
// buffer swap fails with an X error that by default ends the process with
// status 1 and an error dump. A window closed by the window manager runs the
// program's close action with the GL context still current; a destroyed one
// runs its destroyed action, which makes no GL call (the window's buffers
// are gone, and a read of them can crash the driver), and the process ends
// there with status 0; a window manager's close returns from glutMainLoop.
#pragma once

// Call once, right after the main window is created (while it is GLUT's
// current window). `onClose` runs on the drawing thread when the window is
// closed, before the GL context goes; `onDestroyed` instead when another
// client destroyed it. Either must be safe to run again.
void endProgramWhenWindowCloses(void (*onClose)(), void (*onDestroyed)());

// Whether the main window has been destroyed, asked of the X server now (one
// round trip): a frame asks before it draws and before it reads the window's
// pixels, so that neither touches a window that is gone. Once it is, the
// program ends as soon as the event loop runs again.
bool mainWindowGone();
