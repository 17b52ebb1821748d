// Opening the test program's one GLUT window, once.
#include "tests/support/glut_window.h"

#include <GL/freeglut.h>

int openTestWindow(const char* title)
{
    // GLUT numbers windows from 1, so 0 means none is open yet.
    static int window = 0;
    if (window != 0) return window;
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(0, 0);
    window = glutCreateWindow(title);
    // freeglut ends the program if it must redraw a window that has no display callback, so an
    // empty one is set before events run.
    glutDisplayFunc([] {});
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();  // map the window
    glViewport(0, 0, 1024, 768);
    return window;
}
