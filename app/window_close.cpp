// Ending the program when its window closes. For a window manager's close
// request GLUT destroys the window, calls the close callback and, with
// GLUT_ACTION_GLUTMAINLOOP_RETURNS, returns from glutMainLoop. A window
// destroyed by another client is seen two ways: a second connection to the
// X server watches the window's DestroyNotify, polled by a GLUT timer; and
// the X errors that requests on the vanished window raise (a swap under way,
// GLUT's own clean-up) are taken here instead of by Xlib's default handler,
// which would print them and exit with status 1.
#include "app/window_close.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// How often the second connection is looked at.
const unsigned int WATCH_MILLISECONDS = 50;

Window mainWindow = 0;
Display* watcher = nullptr;
void (*closeAction)() = nullptr;
void (*destroyedAction)() = nullptr;
XErrorHandler previousHandler = nullptr;
bool windowGone = false;
bool closing = false;

// An error that names the main window comes from a request on a window that
// has vanished: mostly BadWindow or BadDrawable, but which request fails
// first, and with which code (a shared-memory image put, a geometry query,
// GLUT's own clean-up), depends on how far the frame was when the window
// went. Every other error goes to the handler that was there before.
int onXError(Display* display, XErrorEvent* error)
{
    if (mainWindow != 0 && error->resourceid == mainWindow) {
        windowGone = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// The window was destroyed: no GL call from here on. Once the program's own
// work is done (the frames handed to the writer are written), the process
// ends at once, with status 0: returning through GLUT would hand the gone
// window's context back to the driver, whose clean-up of a destroyed
// drawable can fail (Mesa's llvmpipe has been seen aborting there on a
// corrupted heap), and nothing after this point has anything left to save.
void closeProgram()
{
    if (closing) return;
    closing = true;
    if (destroyedAction) destroyedAction();
    std::fflush(nullptr);
    std::_Exit(0);
}

// The second connection's events so far: a DestroyNotify of the main window.
void readWatcherEvents()
{
    while (watcher != nullptr && XPending(watcher) > 0) {
        XEvent event;
        XNextEvent(watcher, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == mainWindow) windowGone = true;
    }
}

void endSoon(int) { closeProgram(); }

void watchWindow(int)
{
    readWatcherEvents();
    if (windowGone) {
        closeProgram();
        return;
    }
    glutTimerFunc(WATCH_MILLISECONDS, watchWindow, 0);
}

void onWindowClose()
{
    if (closing) return;
    closing = true;
    if (closeAction) closeAction();
}

}  // namespace

bool mainWindowGone()
{
    if (!windowGone && watcher != nullptr) {
        // Every event the server made before it answers this is in the queue.
        XSync(watcher, False);
        readWatcherEvents();
        if (windowGone) glutTimerFunc(0, endSoon, 0);
    }
    return windowGone;
}

void endProgramWhenWindowCloses(void (*onClose)(), void (*onDestroyed)())
{
    closeAction = onClose;
    destroyedAction = onDestroyed;
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutCloseFunc(onWindowClose);

    // GLUT's window is the drawable of the current GL context.
    mainWindow = glXGetCurrentDrawable();
    Display* display = glXGetCurrentDisplay();
    if (mainWindow == 0 || display == nullptr) return;
    previousHandler = XSetErrorHandler(onXError);
    watcher = XOpenDisplay(DisplayString(display));
    if (watcher == nullptr) return;
    XSelectInput(watcher, mainWindow, StructureNotifyMask);
    XFlush(watcher);
    glutTimerFunc(WATCH_MILLISECONDS, watchWindow, 0);
}
